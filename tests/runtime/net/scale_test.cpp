// Loading and closing a project of many objects on a few pages. The objects
// placed directly in any page all live in the root object's scope, so its
// child scopes and its symbol list grow with the project: the work on their
// trees per object (counted in tree-node visits) stays logarithmic, and
// after the load the trees hold every name, perfectly balanced.
#include <cstdlib>
#include <string>

#include "common/error_text.h"
#include "platform/lists.h"
#include "runtime/object.h"
#include "runtime/project.h"
#include "runtime_helper.h"

using namespace rttest;

namespace {

class ScaleTest : public RuntimeTest {};

// The child scopes of a scope, walked as the runtime walks them.
int32_t ChildCount(const SCOPE* scope) {
  int32_t n = 0;
  for (const SCOPE* c = scope->firstChild(); c; c = c->nextSibling()) n++;
  return n;
}

// objects plain objects over four pages, every other one with a variable.
std::string PagesText(int objects) {
  std::string t = "<RESET/><PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n";
  for (int page = 0; page < 4; page++) {
    t += "<WINDOW class=\"QUIBINTERFACE\" text=\"Page" + std::to_string(page) + "\">\n";
    for (int i = page; i < objects; i += 4) {
      const std::string n = std::to_string(i);
      t += "<WINDOW class=\"ORVEX\" text=\"obj" + n + "\" x=\"0\" y=\"0\" width=\"20\" height=\"20\">";
      if (i % 2 == 0) t += "<VARIABLE name=\"v=" + n + "\"/>";
      t += "</WINDOW>\n";
    }
    t += "</WINDOW>\n";
  }
  return t;
}

// Checks the counts and the size balance of a subtree; returns its size.
template <class T>
int32_t BalancedSize(const T* n, const T* parent, bool* ok) {
  if (!n) return 0;
  const int32_t left = BalancedSize<T>(n->left, n, ok);
  const int32_t right = BalancedSize<T>(n->right, n, ok);
  if (n->parent != parent || n->leftCount != left || n->rightCount != right || std::abs(left - right) > 1) {
    *ok = false;
  }
  return left + right + 1;
}

struct LoadWork {
  double loadVisits = 0;     // per object
  double destroyVisits = 0;  // per object
};

TEST_F(ScaleTest, LoadAndCloseCostLogarithmicTreeWorkPerObject) {
  Start(RUNTIME_MODE_EDITOR, 512u << 20);
  auto measure = [&](int objects) {
    LoadWork w;
    const std::string text = PagesText(objects);
    dstring t(int32_t(text.size()) + 16);
    t.set(text.c_str());
    runtime_->reset();
    const uint64_t v0 = g_keyedTreeVisits;
    EXPECT_EQ(1, Project_LoadText(runtime_.get(), &t, nullptr, nullptr, nullptr, 0)) << LastErrorText();
    const uint64_t v1 = g_keyedTreeVisits;
    w.loadVisits = double(v1 - v0) / objects;

    SCOPE* scope = &runtime_->rootObject->scope;
    EXPECT_EQ(objects, ChildCount(scope));
    for (int i = 0; i < objects; i++) {
      const std::string name = "obj" + std::to_string(i);
      SCOPE* child = scope->findChild(name.c_str());
      if (!child || !child->window) {
        ADD_FAILURE() << "no object " << name;
        continue;
      }
      EXPECT_STREQ(name.c_str(), child->window->text.c_str()) << name;
      EXPECT_NE(nullptr, scope->findSymbol(name.c_str())) << name;
      EXPECT_FALSE(Runtime_IsNameFree(scope, name.c_str(), nullptr)) << name;
      if (i % 2 == 0) {
        EXPECT_NE(nullptr, child->findSymbol("v")) << name;
      }
    }
    EXPECT_TRUE(Runtime_IsNameFree(scope, "obj", nullptr));
    bool ok = true;
    EXPECT_EQ(objects, BalancedSize<SCOPE>(scope->bs_stringlist<SCOPE, SCOPE>::root, nullptr, &ok));
    EXPECT_TRUE(ok) << "the child scopes' tree is not perfectly balanced after the load";
    ok = true;
    EXPECT_EQ(scope->symbols.count, BalancedSize<SYMBOL>(scope->symbols.root, nullptr, &ok));
    EXPECT_TRUE(ok) << "the symbol tree is not perfectly balanced after the load";

    const uint64_t v2 = g_keyedTreeVisits;
    runtime_->reset();
    const uint64_t v3 = g_keyedTreeVisits;
    w.destroyVisits = double(v3 - v2) / objects;
    EXPECT_EQ(0, ChildCount(scope));
    EXPECT_EQ(nullptr, scope->findChild("obj0"));
    return w;
  };
  const LoadWork small = measure(300);
  const LoadWork large = measure(2400);
  // Eight times the objects: logarithmic work per object grows by about
  // 1.4 (log2 300 = 8.2, log2 2400 = 11.2); work proportional to the
  // objects already in the scope would grow eightfold.
  EXPECT_LT(large.loadVisits, 2.0 * small.loadVisits) << small.loadVisits << " -> " << large.loadVisits;
  EXPECT_LT(large.destroyVisits, 2.0 * small.destroyVisits)
      << small.destroyVisits << " -> " << large.destroyVisits;
}

// A project whose records all sit in the root object's scope: a variable x
// and count manual scripts that store into it, or count variables alone.
std::string RootRecordsText(int count, bool scripts) {
  std::string t = "<RESET/><PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n";
  if (scripts) t += "<VARIABLE name=\"x=0\"/>\n";
  for (int i = 0; i < count; i++) {
    const std::string n = std::to_string(i);
    if (scripts) {
      t += "<SCRIPT name=\"s" + n + "\" script=\"x = x + " + n + ";\" trigger_name=\"manual\"/>\n";
    } else {
      t += "<VARIABLE name=\"v" + n + "=" + n + "\"/>\n";
    }
  }
  return t;
}

struct RecordWork {
  double recompileVisits = 0;  // per record
  double resetVisits = 0;      // per record
};

// Recompiling a scope's scripts keeps each function symbol where it is (its
// name does not change), and a reset empties a scope of many records with
// constant tree work per record: neither grows with the records the scope
// already holds.
TEST_F(ScaleTest, RecompileAndResetCostConstantTreeWorkPerRootRecord) {
  Start(RUNTIME_MODE_EDITOR, 512u << 20);
  auto measure = [&](int count, bool scripts) {
    RecordWork w;
    const std::string text = RootRecordsText(count, scripts);
    dstring t(int32_t(text.size()) + 16);
    t.set(text.c_str());
    runtime_->reset();
    EXPECT_EQ(1, Project_LoadText(runtime_.get(), &t, nullptr, nullptr, nullptr, 0)) << LastErrorText();
    SYMBOL_LIST& symbols = runtime_->rootObject->scope.symbols;
    EXPECT_EQ(count + (scripts ? 1 : 0), symbols.count);

    const uint64_t v0 = g_keyedTreeVisits;
    runtime_->recompileAll();
    const uint64_t v1 = g_keyedTreeVisits;
    w.recompileVisits = double(v1 - v0) / count;
    bool ok = true;
    EXPECT_EQ(symbols.count, BalancedSize<SYMBOL>(symbols.root, nullptr, &ok));
    EXPECT_TRUE(ok) << "the symbol tree is not perfectly balanced after the recompile";
    if (scripts) {
      // Every script was compiled again and still runs: x = 0 + 1 + ... + (count - 1).
      for (SCRIPT* s = runtime_->rootObject->scripts.first; s; s = s->next) SCRIPT::run(s, nullptr, nullptr, 0);
      const SYMBOL* x = symbols.find("x");
      EXPECT_NE(nullptr, x);
      if (x) {
        EXPECT_EQ(count * (count - 1) / 2, x->valueStorage()[0].intValue());
      }
    }

    const uint64_t v2 = g_keyedTreeVisits;
    runtime_->reset();
    const uint64_t v3 = g_keyedTreeVisits;
    w.resetVisits = double(v3 - v2) / count;
    EXPECT_EQ(0, symbols.count);
    EXPECT_EQ(nullptr, symbols.root);
    return w;
  };
  for (bool scripts : {true, false}) {
    SCOPED_TRACE(scripts ? "scripts" : "variables");
    const RecordWork small = measure(300, scripts);
    const RecordWork large = measure(2400, scripts);
    // Eight times the records: a compile's lookups grow with the logarithm
    // (about 1.4 times); re-keying each symbol, or rebalancing the tree
    // after each record leaves it, grows eightfold.
    if (scripts) {
      EXPECT_LT(large.recompileVisits, 2.0 * small.recompileVisits)
          << small.recompileVisits << " -> " << large.recompileVisits;
    }
    EXPECT_LT(large.resetVisits, 16.0) << small.resetVisits << " -> " << large.resetVisits;
    EXPECT_LT(large.resetVisits, 1.5 * small.resetVisits) << small.resetVisits << " -> " << large.resetVisits;
  }
}

}  // namespace
