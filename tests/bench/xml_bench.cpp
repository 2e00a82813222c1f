// The XML reader against expat and pugixml on a generated project-like
// text of about 5 MB: deep window nesting, many attributes per window, long
// script texts. Each builds a tree: ours its XML_TAG tree, expat an
// equivalent tree of nodes (name, attributes in name order, children, the
// first 255 characters of text) from its callbacks, pugixml its own DOM.
// Each iteration parses and then frees the tree. After the runs the
// throughput ratios (reader / expat, reader / pugixml) are printed, and the
// heap each tree holds for the text.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>

#include <pugixml.hpp>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/xml.h"
#include "platform/xml_testing.h"

namespace {

// ---------------------------------------------------------------------------
// The text. Only characters that both dialects read alike: no '<', '&', '"'
// or backslash inside values.

class ProjectWriter {
 public:
  explicit ProjectWriter(size_t targetBytes) : target_(targetBytes) {}

  std::string make() {
    text_.reserve(target_ + 65536);
    text_ += "<QBML version=\"5400\" name=\"Generated\">\n";
    int page = 0;
    while (text_.size() < target_) interface(page++);
    text_ += "</QBML>\n";
    return std::move(text_);
  }

 private:
  void interface(int page) {
    text_ += "<WINDOW class=\"INTERFACE\" text=\"Page " + std::to_string(page) +
             "\" x=\"0\" y=\"0\" width=\"1024\" height=\"768\" id=\"" + std::to_string(++id_) +
             "\">\n";
    for (int i = 0; i < 6 && text_.size() < target_; ++i) container(1 + int(random_() % 12));
    text_ += "</WINDOW>\n";
  }

  // A chain of containers depth levels deep, with widgets at every level.
  void container(int depth) {
    for (int level = 0; level < depth; ++level) {
      text_ += "<WINDOW";
      attributes("CONTAINER");
      text_ += ">\n";
      int widgets = 1 + int(random_() % 4);
      for (int w = 0; w < widgets; ++w) widget();
    }
    for (int level = 0; level < depth; ++level) text_ += "</WINDOW>\n";
  }

  void widget() {
    static const char* const kClasses[] = {"FADER", "KNOB", "PAD", "MULTIBALL", "TEXT", "LED"};
    text_ += "<WINDOW";
    attributes(kClasses[random_() % 6]);
    if (random_() % 8 == 0) {
      text_ += ">\n";
      int scripts = 1 + int(random_() % 2);
      for (int s = 0; s < scripts; ++s) script();
      text_ += "<VARIABLE name=\"v" + std::to_string(random_() % 100) + "\" value=\"" +
               std::to_string(random_() % 1000) + "\"/>\n";
      text_ += "</WINDOW>\n";
    } else {
      text_ += "/>\n";
    }
  }

  void attributes(const char* windowClass) {
    auto add = [&](const char* name, const std::string& value) {
      text_ += ' ';
      text_ += name;
      text_ += "=\"";
      text_ += value;
      text_ += '"';
    };
    add("class", windowClass);
    add("text", std::string(windowClass) + " " + std::to_string(id_));
    add("x", std::to_string(random_() % 1000));
    add("y", std::to_string(random_() % 700));
    add("z", std::to_string(random_() % 10));
    add("width", std::to_string(20 + random_() % 300));
    add("height", std::to_string(20 + random_() % 300));
    add("id", std::to_string(++id_));
    add("state", std::to_string(random_() % 4));
    add("group", std::to_string(random_() % 8));
    add("font", "17,400,0");
    add("color", "0x" + std::to_string(random_() % 0xFFFFFF));
    add("background", "0x7F7F7F7F");
    add("outline", "1");
    add("range", "0.000000,1.000000");
    add("osc_address", "/page/" + std::to_string(id_ % 40) + "/control");
    add("osc_enabled", "1");
    add("midi_channel", std::to_string(1 + random_() % 16));
    add("midi_cc", std::to_string(random_() % 128));
    add("value", std::to_string(random_() % 1000) + ".250000");
  }

  void script() {
    text_ += "<SCRIPT name=\"s" + std::to_string(random_() % 50) + "\" trigger=\"x\" script=\"";
    size_t lines = 5 + random_() % 36;
    for (size_t i = 0; i < lines; ++i) {
      text_ += "    if (x > " + std::to_string(random_() % 100) +
               ") { setattribute(self, 'color', 0x" + std::to_string(random_() % 9999) +
               "); y = y + 1; } else { y = max(y - 1, 0); }\n";
    }
    text_ += "\"/>\n";
  }

  size_t target_;
  std::string text_;
  std::mt19937 random_{20240607};
  int id_ = 0;
};

const std::string& ProjectText() {
  static const std::string text = ProjectWriter(5u << 20).make();
  return text;
}

// ---------------------------------------------------------------------------
// The expat tree.

struct Node {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // ascending by name
  std::vector<std::unique_ptr<Node>> children;
  std::string text;  // the first 255 characters before the first child
  Node* parent = nullptr;
};

struct ExpatTree {
  std::vector<std::unique_ptr<Node>> top;
  Node* current = nullptr;
};

void XMLCALL StartElement(void* user, const XML_Char* name, const XML_Char** attributes) {
  auto* tree = static_cast<ExpatTree*>(user);
  auto node = std::make_unique<Node>();
  node->name = name;
  for (const XML_Char** a = attributes; *a; a += 2) node->attributes.emplace_back(a[0], a[1]);
  std::sort(node->attributes.begin(), node->attributes.end());
  node->parent = tree->current;
  Node* raw = node.get();
  if (tree->current) {
    tree->current->children.push_back(std::move(node));
  } else {
    tree->top.push_back(std::move(node));
  }
  tree->current = raw;
}

void XMLCALL EndElement(void* user, const XML_Char*) {
  auto* tree = static_cast<ExpatTree*>(user);
  if (tree->current) tree->current = tree->current->parent;
}

void XMLCALL CharacterData(void* user, const XML_Char* text, int length) {
  auto* tree = static_cast<ExpatTree*>(user);
  Node* node = tree->current;
  if (!node || !node->children.empty() || node->text.size() >= size_t(XML_TEXT_MAX)) return;
  size_t room = size_t(XML_TEXT_MAX) - node->text.size();
  node->text.append(text, std::min(room, size_t(length)));
}

bool ExpatParse(const std::string& text, ExpatTree* tree) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, tree);
  XML_SetElementHandler(parser, StartElement, EndElement);
  XML_SetCharacterDataHandler(parser, CharacterData);
  bool ok = XML_Parse(parser, text.data(), int(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

// Tags and attributes of each tree, to show both read the same document.
std::map<std::string, std::pair<long, long>> g_counts;  // by benchmark

std::pair<long, long> Count(const XmlDocument& document) {
  long tags = 0, attributes = 0;
  std::vector<const XML_TAG*> stack;
  for (const XML_TAG* t = document.tags.first; t; t = t->nextSibling()) stack.push_back(t);
  while (!stack.empty()) {
    const XML_TAG* t = stack.back();
    stack.pop_back();
    ++tags;
    attributes += t->attributes.count;
    for (const XML_TAG* c = t->firstChild(); c; c = c->nextSibling()) stack.push_back(c);
  }
  return {tags, attributes};
}

std::pair<long, long> Count(const pugi::xml_node& root) {
  long tags = 0, attributes = 0;
  std::vector<pugi::xml_node> stack;
  for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) stack.push_back(n);
  while (!stack.empty()) {
    const pugi::xml_node n = stack.back();
    stack.pop_back();
    if (n.type() != pugi::node_element) continue;
    ++tags;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) ++attributes;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) stack.push_back(c);
  }
  return {tags, attributes};
}

std::pair<long, long> Count(const ExpatTree& tree) {
  long tags = 0, attributes = 0;
  std::vector<const Node*> stack;
  for (const auto& n : tree.top) stack.push_back(n.get());
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    ++tags;
    attributes += long(n->attributes.size());
    for (const auto& c : n->children) stack.push_back(c.get());
  }
  return {tags, attributes};
}

// ---------------------------------------------------------------------------
// Benchmarks.

void BM_XmlReader(benchmark::State& state) {
  const std::string& text = ProjectText();
  std::pair<long, long> counts;
  for (auto _ : state) {
    XmlDocument document;
    if (Xml_Parse(&document, text.c_str(), nullptr, nullptr) != 1) {
      state.SkipWithError("the reader failed");
      return;
    }
    state.PauseTiming();
    counts = Count(document);
    state.ResumeTiming();
    Xml_Clear(&document);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  g_counts[__func__] = counts;
  state.counters["tags"] = double(counts.first);
  state.counters["attributes"] = double(counts.second);
}

void BM_Expat(benchmark::State& state) {
  const std::string& text = ProjectText();
  std::pair<long, long> counts;
  for (auto _ : state) {
    ExpatTree tree;
    if (!ExpatParse(text, &tree)) {
      state.SkipWithError("expat failed");
      return;
    }
    state.PauseTiming();
    counts = Count(tree);
    state.ResumeTiming();
    tree.top.clear();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  g_counts[__func__] = counts;
  state.counters["tags"] = double(counts.first);
  state.counters["attributes"] = double(counts.second);
}

void BM_Pugixml(benchmark::State& state) {
  const std::string& text = ProjectText();
  std::pair<long, long> counts;
  for (auto _ : state) {
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size())) {
      state.SkipWithError("pugixml failed");
      return;
    }
    state.PauseTiming();
    counts = Count(document);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  g_counts[__func__] = counts;
  state.counters["tags"] = double(counts.first);
  state.counters["attributes"] = double(counts.second);
}

BENCHMARK(BM_XmlReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml)->Unit(benchmark::kMillisecond);

// The heap a tree holds while it is alive: what the allocator hands out
// more after the parse than before it. prepare runs right before the heap is
// sampled: the reader gives back the arena chunks it keeps for the next
// parse, so its tree is measured from nothing, like the others.
double HeldMegabytes(const std::function<void(const std::function<void()>&)>& parse,
                     const std::function<void()>& prepare = [] {}) {
  double held = 0;
  parse([&] { held = 0; });
  prepare();
  const size_t before = mallinfo2().uordblks;
  parse([&] { held = double(mallinfo2().uordblks - before) / 1048576.0; });
  return held;
}

// Records the throughput of each benchmark for the closing ratio: the
// median when repetitions are asked for (--benchmark_repetitions=N), else
// the single run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) rates_[run.run_name.function_name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // What the anchor's tree holds beside the reader's (the same document).
  static void Same(const char* anchor, const char* benchmark) {
    const auto a = g_counts.find("BM_XmlReader"), b = g_counts.find(benchmark);
    if (a == g_counts.end() || b == g_counts.end()) return;
    std::printf("  both trees of the same text: reader %ld tags, %ld attributes; %s %ld tags, %ld attributes (%s)\n",
                a->second.first, a->second.second, anchor, b->second.first, b->second.second,
                a->second == b->second ? "the same" : "DIFFERENT");
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto ours = rates_.find("BM_XmlReader");
    auto expat = rates_.find("BM_Expat");
    auto pugixml = rates_.find("BM_Pugixml");
    if (ours != rates_.end() && expat != rates_.end() && expat->second > 0) {
      std::printf("text %.2f MB; reader %.1f MB/s, expat %.1f MB/s: ratio %.2f\n",
                  double(ProjectText().size()) / 1048576.0, ours->second / 1048576.0,
                  expat->second / 1048576.0, ours->second / expat->second);
      Same("expat", "BM_Expat");
    }
    if (ours != rates_.end() && pugixml != rates_.end() && pugixml->second > 0) {
      std::printf("reader %.1f MB/s, pugixml %.1f MB/s: ratio %.2f\n", ours->second / 1048576.0,
                  pugixml->second / 1048576.0, ours->second / pugixml->second);
      Same("pugixml", "BM_Pugixml");
    }
    const std::string& text = ProjectText();
    const double readerHeld = HeldMegabytes([&](const std::function<void()>& measure) {
      XmlDocument document;
      if (Xml_Parse(&document, text.c_str(), nullptr, nullptr) == 1) measure();
      Xml_Clear(&document);
    }, Xml_ReleaseCachedMemory);
    const double expatHeld = HeldMegabytes([&](const std::function<void()>& measure) {
      ExpatTree tree;
      if (ExpatParse(text, &tree)) measure();
    });
    const double pugixmlHeld = HeldMegabytes([&](const std::function<void()>& measure) {
      pugi::xml_document document;
      if (document.load_buffer(text.data(), text.size())) measure();
    });
    std::printf("tree memory for the text: reader %.1f MB, expat tree %.1f MB, pugixml %.1f MB (reader / pugixml %.2f)\n",
                readerHeld, expatHeld, pugixmlHeld, pugixmlHeld > 0 ? readerHeld / pugixmlHeld : 0.0);
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
