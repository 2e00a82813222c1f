// Loading and closing a project of many objects on a few pages. The objects
// placed directly in any page all live in the root object's scope, so its
// child scopes and its symbol list grow with the project: the work on their
// trees per object (counted in tree-node visits) stays logarithmic, and
// after the load the trees hold every name, perfectly balanced.
#include <cstdlib>
#include <string>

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
    EXPECT_EQ(1, Project_LoadText(runtime_.get(), &t, nullptr, nullptr, nullptr, 0)) << Error_Get()->c_str();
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

}  // namespace
