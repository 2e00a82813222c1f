// Intrusive lists, size-balanced string-keyed trees and the DEVICE registry.
#include "platform/lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <atomic>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Plain lists.

struct Bag;
struct Bead : element<Bag, Bead> {
  explicit Bead(char n) : name(n) {}
  char name;
};
struct Bag : list<Bag, Bead> {};

// The list read forwards, checked against the backward links and the count.
std::string Order(const Bag& bag) {
  std::string forward;
  const Bead* previous = nullptr;
  for (const Bead* b = bag.first; b; b = b->next) {
    EXPECT_EQ(b->previous, previous);
    EXPECT_EQ(b->owner, &bag);
    forward += b->name;
    previous = b;
  }
  EXPECT_EQ(bag.last, previous);
  EXPECT_EQ(bag.count, static_cast<int32_t>(forward.size()));
  return forward;
}

TEST(List, InsertionsAndUnlinking) {
  Bag bag;
  Bead a('a'), b('b'), c('c'), d('d'), e('e');
  bag.append(&b);
  bag.append(&d);
  bag.prepend(&a);
  bag.insertAfter(&b, &c);
  bag.insertBefore(nullptr, &e);
  EXPECT_EQ(Order(bag), "abcde");

  struct Case {
    Bead* item;
    const char* after;
  };
  // Unlinking from the head, the tail and the middle.
  const Case cases[] = {{&a, "bcde"}, {&e, "bcd"}, {&c, "bd"}, {&b, "d"}, {&d, ""}};
  for (const Case& cs : cases) {
    cs.item->unlink();
    EXPECT_EQ(Order(bag), cs.after);
    EXPECT_EQ(cs.item->owner, nullptr);
    EXPECT_EQ(cs.item->previous, nullptr);
    EXPECT_EQ(cs.item->next, nullptr);
  }
  EXPECT_EQ(bag.first, nullptr);
  EXPECT_EQ(bag.last, nullptr);

  // An element in no list is only cleared; the list is untouched.
  bag.append(&a);
  b.previous = &a;  // stray links of an unlinked element
  b.unlink();
  EXPECT_EQ(b.previous, nullptr);
  EXPECT_EQ(Order(bag), "a");
  a.unlink();
}

TEST(List, AnElementIsInOneListAtATime) {
  Bag one, two;
  Bead a('a'), b('b'), c('c');
  one.append(&a);
  one.append(&b);
  one.append(&c);
  two.append(&b);  // moves
  EXPECT_EQ(Order(one), "ac");
  EXPECT_EQ(Order(two), "b");
  one.insertAfter(&a, &b);  // and back
  EXPECT_EQ(Order(one), "abc");
  EXPECT_EQ(Order(two), "");
  one.insertBefore(&a, &c);  // within the same list
  EXPECT_EQ(Order(one), "cab");
  EXPECT_TRUE(one.contains(&a));
  EXPECT_FALSE(two.contains(&a));
}

TEST(List, DestroyingEitherSideLeavesNoDanglingLink) {
  Bead kept('k');
  {
    Bag bag;
    Bead temporary('t');
    bag.append(&kept);
    bag.append(&temporary);
    {
      Bead inner('i');
      bag.insertAfter(&kept, &inner);
      EXPECT_EQ(Order(bag), "kit");
    }  // an element leaves its list when it is destroyed
    EXPECT_EQ(Order(bag), "kt");
    temporary.unlink();
  }  // the list detaches what is still linked
  EXPECT_EQ(kept.owner, nullptr);
  EXPECT_EQ(kept.next, nullptr);
}

// ---------------------------------------------------------------------------
// Keyed collections.

struct Shelf;
struct Book : bs_cstring<16, Shelf, Book> {
  explicit Book(const char* name, int id = 0) : bs_cstring<16, Shelf, Book>(name), id(id) {}
  int id;
};
struct Shelf : bs_stringlist<Shelf, Book> {};

// Checks every invariant of a keyed collection and returns the keys in list
// order. Subtree sizes are recounted from the links.
struct TreeCheck {
  int32_t treeNodes = 0;
  bool ok = true;
  bool perfect = true;  // false inside a batch: sizes may differ by more than one
};

int32_t CheckSubtree(const Shelf& shelf, Book* n, Book* parent, TreeCheck& check,
                     std::vector<Book*>& inOrder) {
  if (!n) return 0;
  EXPECT_EQ(n->parent, parent) << n->key.c_str();
  EXPECT_EQ(n->owner, &shelf) << n->key.c_str();
  int32_t left = CheckSubtree(shelf, n->left, n, check, inOrder);
  inOrder.push_back(n);
  int32_t right = CheckSubtree(shelf, n->right, n, check, inOrder);
  EXPECT_EQ(n->leftCount, left) << n->key.c_str();
  EXPECT_EQ(n->rightCount, right) << n->key.c_str();
  if (check.perfect) {
    EXPECT_LE(std::abs(left - right), 1) << "unbalanced at " << n->key.c_str();
    if (std::abs(left - right) > 1) check.ok = false;
  }
  if (n->leftCount != left || n->rightCount != right) check.ok = false;
  return left + right + 1;
}

// Inside a batch (perfect false) the tree need only be a search tree with
// true counts whose height stays within twice the perfect one.
std::vector<std::string> CheckShelf(const Shelf& shelf, bool perfect = true) {
  TreeCheck check;
  check.perfect = perfect;
  std::vector<Book*> inOrder;
  if (shelf.root) { EXPECT_EQ(shelf.root->parent, nullptr); }
  int32_t nodes = CheckSubtree(shelf, shelf.root, nullptr, check, inOrder);

  // The list: links both ways, every element owned, count right, keys in
  // ascending order; tree nodes appear in the list in in-order sequence;
  // every other element is a duplicate that directly follows its key's tree
  // node or another duplicate, with all tree fields zero.
  std::vector<std::string> keys;
  std::vector<Book*> listTreeNodes;
  const Book* previous = nullptr;
  for (Book* b = shelf.first; b; b = b->next) {
    EXPECT_EQ(b->previous, previous);
    EXPECT_EQ(b->owner, &shelf);
    if (previous) { EXPECT_LE(previous->key.compare(b->key), 0) << "list out of order"; }
    if (b->isInTree()) {
      listTreeNodes.push_back(b);
    } else {
      EXPECT_NE(previous, nullptr) << "a duplicate cannot head the list";
      if (previous) { EXPECT_EQ(previous->key.compare(b->key), 0) << "stray duplicate " << b->key.c_str(); }
      EXPECT_EQ(b->parent, nullptr);
      EXPECT_EQ(b->left, nullptr);
      EXPECT_EQ(b->right, nullptr);
      EXPECT_EQ(b->leftCount, 0);
      EXPECT_EQ(b->rightCount, 0);
    }
    keys.push_back(b->key.c_str());
    previous = b;
  }
  EXPECT_EQ(shelf.last, previous);
  EXPECT_EQ(shelf.count, static_cast<int32_t>(keys.size()));
  EXPECT_EQ(listTreeNodes, inOrder) << "tree and list disagree";
  EXPECT_EQ(nodes, static_cast<int32_t>(inOrder.size()));
  for (size_t i = 1; i < inOrder.size(); i++) {
    EXPECT_LT(inOrder[i - 1]->key.compare(inOrder[i]->key), 0) << "two tree nodes share a key";
  }
  // Height is the base-2 logarithm of (size + 1), rounded up.
  std::function<int(Book*)> height = [&](Book* n) {
    return n ? 1 + std::max(height(n->left), height(n->right)) : 0;
  };
  int expectedHeight = 0;
  while ((1 << expectedHeight) < nodes + 1) expectedHeight++;
  if (perfect) {
    EXPECT_EQ(height(shelf.root), expectedHeight);
  } else {
    EXPECT_LE(height(shelf.root), 2 * expectedHeight);
  }
  return keys;
}

std::vector<std::string> Keys(std::initializer_list<const char*> texts) {
  return std::vector<std::string>(texts.begin(), texts.end());
}

TEST(KeyedList, ThreeKeysGiveARootWithOneChildEachSide) {
  Shelf shelf;
  Book b("b"), a("a"), c("c");
  EXPECT_EQ(b.insert(&shelf, false), 1);
  EXPECT_EQ(a.insert(&shelf, false), 1);
  EXPECT_EQ(c.insert(&shelf, false), 1);
  EXPECT_EQ(CheckShelf(shelf), Keys({"a", "b", "c"}));
  EXPECT_EQ(shelf.root, &b);
  EXPECT_EQ(b.leftCount, 1);
  EXPECT_EQ(b.rightCount, 1);
  EXPECT_EQ(b.left, &a);
  EXPECT_EQ(b.right, &c);

  // Removing the root of a three-node tree leaves a two-node tree.
  b.removeFromTree();
  b.unlink();
  EXPECT_EQ(CheckShelf(shelf), Keys({"a", "c"}));
  EXPECT_FALSE(b.isInTree());
  EXPECT_EQ(b.owner, nullptr);
  EXPECT_EQ(shelf.find("b"), nullptr);
  EXPECT_EQ(shelf.find("a"), &a);
  EXPECT_EQ(shelf.find("c"), &c);
}

TEST(KeyedList, AscendingAndDescendingInsertionsStayBalanced) {
  for (bool ascending : {true, false}) {
    Shelf shelf;
    std::vector<std::unique_ptr<Book>> books;
    for (int i = 1; i <= 7; i++) {
      char key[2] = {static_cast<char>('0' + (ascending ? i : 8 - i)), 0};
      books.push_back(std::make_unique<Book>(key));
      ASSERT_EQ(books.back()->insert(&shelf, false), 1);
      CheckShelf(shelf);
    }
    EXPECT_EQ(CheckShelf(shelf), Keys({"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(shelf.root->leftCount, 3);
    EXPECT_EQ(shelf.root->rightCount, 3);
    EXPECT_EQ(std::string(shelf.root->key.c_str()), "4");
    for (auto& book : books) EXPECT_EQ(shelf.find(&book->key), book.get());
    books.clear();  // each leaves the collection in its destructor
    EXPECT_EQ(shelf.count, 0);
    EXPECT_EQ(shelf.root, nullptr);
  }
}

TEST(KeyedList, ExistingKeyIsRefusedWithoutDuplicates) {
  Shelf shelf, other;
  Book first("key"), second("key"), elsewhere("x");
  ASSERT_EQ(first.insert(&shelf, false), 1);
  ASSERT_EQ(elsewhere.insert(&other, false), 1);
  EXPECT_EQ(second.insert(&shelf, false), 0);
  EXPECT_EQ(second.owner, nullptr);
  EXPECT_EQ(shelf.count, 1);

  // A refused element that already sits in another collection stays there.
  Book clash("key");
  ASSERT_EQ(clash.insert(&other, false), 1);
  EXPECT_EQ(clash.insert(&shelf, false), 0);
  EXPECT_EQ(clash.owner, &other);
  EXPECT_EQ(CheckShelf(other), Keys({"key", "x"}));

  // An accepted one moves.
  Book mover("m");
  ASSERT_EQ(mover.insert(&other, false), 1);
  EXPECT_EQ(mover.insert(&shelf, false), 1);
  EXPECT_EQ(CheckShelf(shelf), Keys({"key", "m"}));
  EXPECT_EQ(CheckShelf(other), Keys({"key", "x"}));
  // Reinserting an element into its own collection is not a clash.
  EXPECT_EQ(mover.insert(&shelf, false), 1);
  EXPECT_EQ(CheckShelf(shelf), Keys({"key", "m"}));
}

TEST(KeyedList, DuplicatesStayOutOfTheTreeUntilPromoted) {
  Shelf shelf;
  Book k1("k", 1), k2("k", 2), k3("k", 3), a("a"), z("z");
  ASSERT_EQ(k1.insert(&shelf, true), 1);
  ASSERT_EQ(a.insert(&shelf, true), 1);
  ASSERT_EQ(k2.insert(&shelf, true), 1);
  ASSERT_EQ(k3.insert(&shelf, true), 1);
  ASSERT_EQ(z.insert(&shelf, true), 1);
  EXPECT_EQ(CheckShelf(shelf), Keys({"a", "k", "k", "k", "z"}));
  EXPECT_FALSE(k2.isInTree());
  EXPECT_FALSE(k3.isInTree());
  EXPECT_EQ(shelf.find("k"), &k1);
  // A duplicate goes directly after the tree node of its key; a new larger
  // key goes after all the duplicates.
  EXPECT_EQ(k1.next, &k3);
  EXPECT_EQ(k3.next, &k2);
  EXPECT_EQ(k2.next, &z);

  // Removing the tree node promotes its first duplicate.
  k1.removeFromTree();
  k1.unlink();
  EXPECT_TRUE(k3.isInTree());
  EXPECT_EQ(shelf.find("k"), &k3);
  EXPECT_EQ(CheckShelf(shelf), Keys({"a", "k", "k", "z"}));
  // Removing a duplicate leaves the tree alone.
  Book* root = shelf.root;
  k2.removeFromTree();
  k2.unlink();
  EXPECT_EQ(shelf.root, root);
  EXPECT_EQ(CheckShelf(shelf), Keys({"a", "k", "z"}));
}

TEST(KeyedList, KeysAreCutToTheInlineBuffer) {
  Shelf shelf;
  Book book("abcdefghijklmnopqrstuvwxyz");  // 16-byte buffer: 15 characters
  EXPECT_EQ(book.key.length, 15);
  EXPECT_STREQ(book.key.c_str(), "abcdefghijklmno");
  ASSERT_EQ(book.insert(&shelf, false), 1);
  EXPECT_EQ(shelf.find("abcdefghijklmno"), &book);
  EXPECT_EQ(shelf.find("abcdefghijklmnop"), nullptr);  // lookups with a plain text are not cut
  EXPECT_EQ(shelf.find(static_cast<const char*>(nullptr)), nullptr);
  Book empty("");
  ASSERT_EQ(empty.insert(&shelf, false), 1);
  EXPECT_EQ(shelf.find(static_cast<const char*>(nullptr)), &empty);
}

TEST(KeyedList, RemoveAllDetachesWithoutFreeing) {
  MemStats before{};
  Mem_GetStats(&before);
  Shelf shelf;
  std::vector<Book*> books;
  for (const char* key : {"d", "b", "f", "a", "c", "e", "b"}) {
    Book* book = new Book(key);
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(Mem_IsValid(book, MEM_TAG_NONE)) << "keyed elements are untagged blocks";
    book->insert(&shelf, true);
    books.push_back(book);
  }
  shelf.removeAll();
  EXPECT_EQ(shelf.count, 0);
  EXPECT_EQ(shelf.first, nullptr);
  EXPECT_EQ(shelf.last, nullptr);
  EXPECT_EQ(shelf.root, nullptr);
  for (Book* book : books) {
    EXPECT_TRUE(Mem_IsValid(book, MEM_TAG_NONE));
    EXPECT_EQ(book->owner, nullptr);
    EXPECT_EQ(book->next, nullptr);
    EXPECT_FALSE(book->isInTree());
    EXPECT_EQ(book->left, nullptr);
    EXPECT_EQ(book->leftCount, 0);
  }
  for (Book* book : books) delete book;
  MemStats after{};
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, before.blocks);
  EXPECT_EQ(after.bytes, before.bytes);
}

TEST(KeyedList, DeletingEveryElementFromAnyPositionKeepsItConsistent) {
  const char* keys[] = {"m", "c", "x", "a", "f", "p", "z", "b", "e", "h", "o", "q", "y"};
  const int n = static_cast<int>(std::size(keys));
  // Delete in several orders: front first, back first, root first, shuffled.
  for (int order = 0; order < 4; order++) {
    Shelf shelf;
    std::vector<Book*> books;
    for (const char* key : keys) {
      books.push_back(new Book(key));
      ASSERT_EQ(books.back()->insert(&shelf, false), 1);
    }
    std::mt19937 random(77u + order);
    while (!books.empty()) {
      size_t index = 0;
      if (order == 1) index = books.size() - 1;
      if (order == 2) index = static_cast<size_t>(std::find(books.begin(), books.end(), shelf.root) - books.begin());
      if (order == 3) index = random() % books.size();
      delete books[index];
      books.erase(books.begin() + static_cast<long>(index));
      EXPECT_EQ(CheckShelf(shelf).size(), books.size());
    }
    EXPECT_EQ(shelf.root, nullptr);
    EXPECT_EQ(shelf.first, nullptr);
    EXPECT_EQ(shelf.last, nullptr);
    EXPECT_EQ(shelf.count, 0);
    (void)n;
  }
}

// Model-based random test against std::multimap. The model keeps each key's
// elements in list order: a duplicate is placed directly after the first
// element of its key (the tree node), and deleting the tree node promotes the
// next one.
TEST(KeyedList, RandomOperationsMatchAMultimapModel) {
  std::mt19937 random(20240611u);
  for (int round = 0; round < 6; round++) {
    Shelf shelf;
    std::multimap<std::string, Book*> model;
    const int alphabet = 3 + round * 6;  // small alphabets give many duplicates
    auto randomKey = [&] {
      std::string key;
      int length = 1 + static_cast<int>(random() % 2);
      for (int i = 0; i < length; i++) key += static_cast<char>('a' + random() % static_cast<unsigned>(alphabet));
      return key;
    };
    for (int step = 0; step < 400; step++) {
      unsigned action = random() % 10;
      if (action < 5 || model.empty()) {
        std::string key = randomKey();
        bool duplicates = random() % 2 == 0;
        Book* book = new Book(key.c_str(), step);
        int32_t result = book->insert(&shelf, duplicates);
        auto existing = model.lower_bound(key);
        bool exists = existing != model.end() && existing->first == key;
        if (exists && !duplicates) {
          EXPECT_EQ(result, 0);
          EXPECT_EQ(book->owner, nullptr);
          delete book;
        } else {
          EXPECT_EQ(result, 1);
          // After the key's tree node, or at the key's place when new.
          model.insert(exists ? std::next(existing) : existing, {key, book});
        }
      } else if (action < 8) {
        auto victim = std::next(model.begin(), static_cast<long>(random() % model.size()));
        delete victim->second;
        model.erase(victim);
      } else if (action < 9) {
        std::string key = randomKey();
        auto expected = model.lower_bound(key);
        Book* found = shelf.find(key.c_str());
        if (expected != model.end() && expected->first == key) {
          EXPECT_EQ(found, expected->second) << key;
        } else {
          EXPECT_EQ(found, nullptr) << key;
        }
      } else if (random() % 8 == 0) {
        shelf.removeAll();
        for (auto& entry : model) {
          EXPECT_EQ(entry.second->owner, nullptr);
          delete entry.second;
        }
        model.clear();
      }

      // Same elements in the same order, counts per key, and for each key the
      // tree node is the first element of that key.
      CheckShelf(shelf);
      std::vector<Book*> listed;
      for (Book* b = shelf.first; b; b = b->next) listed.push_back(b);
      std::vector<Book*> modelled;
      for (auto& entry : model) modelled.push_back(entry.second);
      ASSERT_EQ(listed, modelled) << "round " << round << " step " << step;
      for (auto it = model.begin(); it != model.end(); it = model.upper_bound(it->first)) {
        EXPECT_EQ(shelf.find(it->first.c_str()), it->second);
        EXPECT_TRUE(it->second->isInTree());
        auto range = model.equal_range(it->first);
        for (auto dup = std::next(range.first); dup != range.second; ++dup) EXPECT_FALSE(dup->second->isInTree());
      }
      if (testing::Test::HasFailure()) return;
    }
    for (auto& entry : model) delete entry.second;
  }
}

// A record that is both a keyed element of its parent and the collection of
// its own children (the shape of a scope tree).
struct Folder : bs_cstring<68, Folder, Folder>, bs_stringlist<Folder, Folder> {
  explicit Folder(const char* name) : bs_cstring<68, Folder, Folder>(name) {}
};

TEST(KeyedList, SelfNestedCollections) {
  Folder* top = new Folder("top");
  ASSERT_NE(top, nullptr);
  std::vector<Folder*> children;
  for (const char* name : {"b", "a", "c", "d"}) {
    children.push_back(new Folder(name));
    ASSERT_EQ(children.back()->insert(top, false), 1);
  }
  Folder* grandchild = new Folder("g");
  ASSERT_EQ(grandchild->insert(children[0], false), 1);
  EXPECT_EQ(top->find("c"), children[2]);
  EXPECT_EQ(children[0]->find("g"), grandchild);
  EXPECT_EQ(top->count, 4);
  EXPECT_STREQ(top->first->key.c_str(), "a");
  EXPECT_STREQ(top->last->key.c_str(), "d");

  delete children[1];  // leaves its parent's tree and list
  EXPECT_EQ(top->count, 3);
  EXPECT_EQ(top->find("a"), nullptr);

  delete top;  // remaining children are detached, not freed
  for (Folder* child : {children[0], children[2], children[3]}) {
    EXPECT_EQ(child->owner, nullptr);
    EXPECT_FALSE(child->isInTree());
  }
  EXPECT_EQ(grandchild->owner, children[0]);
  delete grandchild;
  EXPECT_EQ(children[0]->count, 0);
  delete children[0];
  delete children[2];
  delete children[3];
}

// ---------------------------------------------------------------------------
// Batches.

// The random operations of the model test inside batches on a batchable
// collection (some with a nested batch): after every step the same elements
// in the same order and the same lookups as the model, a search tree with
// true counts and a logarithmic height; after the batch a perfectly
// balanced tree.
TEST(KeyedListBatch, RandomOperationsInsideBatchesMatchTheModel) {
  std::mt19937 random(20261214u);
  for (int round = 0; round < 8; round++) {
    Shelf shelf;
    shelf.batchable = true;
    std::multimap<std::string, Book*> model;
    const int alphabet = 3 + round * 5;
    auto randomKey = [&] {
      std::string key;
      int length = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < length; i++) key += static_cast<char>('a' + random() % static_cast<unsigned>(alphabet));
      return key;
    };
    for (int batch = 0; batch < 3; batch++) {
      KeyedBatch_Begin();
      const bool nested = round % 2 == 1;
      if (nested) KeyedBatch_Begin();
      for (int step = 0; step < 300; step++) {
        if (nested && step == 150) KeyedBatch_End();  // the outer batch still holds
        unsigned action = random() % 10;
        if (action < 6 || model.empty()) {
          std::string key = randomKey();
          bool duplicates = random() % 3 == 0;
          Book* book = new Book(key.c_str(), step);
          int32_t result = book->insert(&shelf, duplicates);
          auto existing = model.lower_bound(key);
          bool exists = existing != model.end() && existing->first == key;
          if (exists && !duplicates) {
            EXPECT_EQ(result, 0);
            delete book;
          } else {
            EXPECT_EQ(result, 1);
            model.insert(exists ? std::next(existing) : existing, {key, book});
          }
        } else if (action < 9) {
          auto victim = std::next(model.begin(), static_cast<long>(random() % model.size()));
          delete victim->second;
          model.erase(victim);
        } else if (random() % 10 == 0) {
          shelf.removeAll();
          for (auto& entry : model) delete entry.second;
          model.clear();
        }
        EXPECT_TRUE(KeyedBatch_IsOpen());
        CheckShelf(shelf, false);
        std::vector<Book*> listed;
        for (Book* b = shelf.first; b; b = b->next) listed.push_back(b);
        std::vector<Book*> modelled;
        for (auto& entry : model) modelled.push_back(entry.second);
        ASSERT_EQ(listed, modelled) << "round " << round << " step " << step;
        for (auto it = model.begin(); it != model.end(); it = model.upper_bound(it->first)) {
          EXPECT_EQ(shelf.find(it->first.c_str()), it->second);
        }
        const std::string absent = randomKey() + "!";  // "!" is in no key
        EXPECT_EQ(shelf.find(absent.c_str()), nullptr);
        if (testing::Test::HasFailure()) {
          KeyedBatch_End();
          for (auto& entry : model) delete entry.second;
          return;
        }
      }
      KeyedBatch_End();
      EXPECT_FALSE(KeyedBatch_IsOpen());
      CheckShelf(shelf);  // perfectly balanced again
      for (auto it = model.begin(); it != model.end(); it = model.upper_bound(it->first)) {
        EXPECT_EQ(shelf.find(it->first.c_str()), it->second);
      }
    }
    for (auto& entry : model) delete entry.second;
  }
}

// A collection that did not opt in rebalances fully on every change, batch
// or not.
TEST(KeyedListBatch, OnlyBatchableCollectionsDefer) {
  Shelf plain;
  std::vector<std::unique_ptr<Book>> books;
  KeyedBatch batch;
  for (int i = 0; i < 40; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "k%03d", i);
    books.push_back(std::make_unique<Book>(name));
    ASSERT_EQ(books.back()->insert(&plain, false), 1);
    CheckShelf(plain);
  }
  for (int i = 0; i < 40; i += 3) {
    books[size_t(i)].reset();
    CheckShelf(plain);
  }
}

// Collections that leave the batch's list before its end: one deleted, one
// emptied; the end of the batch rebuilds only the one still waiting (the
// sanitizer catches a visit to the deleted one).
TEST(KeyedListBatch, CollectionsGoneOrEmptiedBeforeTheEndAreLeftAlone) {
  auto fill = [](Shelf* shelf, std::vector<Book*>* out, const char* prefix) {
    for (int i = 0; i < 50; i++) {
      char name[16];
      std::snprintf(name, sizeof name, "%s%03d", prefix, i);
      Book* b = new Book(name);
      ASSERT_EQ(b->insert(shelf, false), 1);
      out->push_back(b);
    }
  };
  std::vector<Book*> gone, emptied, kept;
  auto* doomed = new Shelf;
  Shelf cleared, waiting;
  doomed->batchable = cleared.batchable = waiting.batchable = true;
  KeyedBatch_Begin();
  fill(doomed, &gone, "d");
  fill(&cleared, &emptied, "c");
  fill(&waiting, &kept, "w");
  delete doomed;  // its books are detached
  cleared.removeAll();
  KeyedBatch_End();
  for (Book* b : gone) {
    EXPECT_EQ(b->owner, nullptr);
    delete b;
  }
  for (Book* b : emptied) {
    EXPECT_EQ(b->owner, nullptr);
    delete b;
  }
  EXPECT_EQ(cleared.root, nullptr);
  EXPECT_EQ(CheckShelf(waiting).size(), 50u);
  for (Book* b : kept) delete b;
}

// Emptying a large batchable collection inside a batch, in the orders a
// destroyed project takes its elements out (ascending and descending keys,
// from the root down, at random, every other key first), and with
// duplicates among the keys: after every removal a search tree with true
// counts within twice the perfect height (CheckShelf), every remaining key
// found; a removal walks the tree about once (its ancestors and the
// neighbour that takes its place) and rebuilds nothing worth counting.
TEST(KeyedListBatch, EmptyingALargeCollectionKeepsItSearchableAtLinearCost) {
  constexpr int kElements = 1500;
  enum Order { kAscending, kDescending, kRootFirst, kRandom, kEveryOther };
  struct Case {
    const char* name;
    Order order;
    bool duplicates;
  } cases[] = {
      {"ascending", kAscending, false},   {"descending", kDescending, false}, {"root first", kRootFirst, false},
      {"random", kRandom, false},         {"every other", kEveryOther, false}, {"random with duplicates", kRandom, true},
  };
  std::mt19937 random(49);
  for (const Case& c : cases) {
    Shelf shelf;
    shelf.batchable = true;
    std::vector<Book*> books;
    for (int i = 0; i < kElements; i++) {
      char name[16];
      std::snprintf(name, sizeof name, "w%05d", c.duplicates ? i / 3 : i);
      books.push_back(new Book(name, i));
      ASSERT_EQ(books.back()->insert(&shelf, c.duplicates), 1);
    }
    CheckShelf(shelf);
    std::vector<Book*> order(books);  // in key order
    if (c.order == kDescending) std::reverse(order.begin(), order.end());
    if (c.order == kRandom) std::shuffle(order.begin(), order.end(), random);
    if (c.order == kEveryOther) {
      std::vector<Book*> rest;
      std::vector<Book*> first;
      for (size_t i = 0; i < order.size(); i++) (i % 2 ? rest : first).push_back(order[i]);
      order = first;
      order.insert(order.end(), rest.begin(), rest.end());
    }
    std::set<Book*> left(books.begin(), books.end());
    int32_t perfect = 0;
    while ((1 << perfect) < kElements + 1) perfect++;
    const bool failedBefore = testing::Test::HasFailure();
    KeyedBatch_Begin();
    uint64_t removalVisits = 0;
    for (size_t i = 0; i < order.size(); i++) {
      Book* victim = c.order == kRootFirst ? (shelf.root ? shelf.root : shelf.first) : order[i];
      left.erase(victim);
      const uint64_t before = g_keyedTreeVisits;
      delete victim;
      removalVisits += g_keyedTreeVisits - before;
      if (i % 50 == 0 || left.size() < 40) {
        CheckShelf(shelf, false);
        for (Book* b : left) {
          Book* found = shelf.find(b->key);
          ASSERT_NE(found, nullptr) << c.name << " " << b->key.c_str();
          EXPECT_EQ(found->key.compare(b->key), 0) << c.name;
        }
        if (!failedBefore && testing::Test::HasFailure()) {
          KeyedBatch_End();
          for (Book* b : left) delete b;
          FAIL() << c.name << " after " << i + 1 << " removals";
        }
      }
    }
    const double visits = double(removalVisits) / kElements;
    KeyedBatch_End();
    EXPECT_EQ(shelf.count, 0) << c.name;
    EXPECT_EQ(shelf.root, nullptr) << c.name;
    EXPECT_LT(visits, 1.5 * perfect) << c.name;
  }
}

// The work of a batch, counted in tree-node visits: inserting keys in
// ascending order (a plain search tree's worst case), looking each up, and
// removing them in random order cost a logarithmic number of visits per
// element, so eight times the elements cost far less than eight times the
// visits per element; without a batch every change visits the whole tree.
TEST(KeyedListBatch, ChangesInsideABatchCostLogarithmicWork) {
  struct Work {
    double insert = 0, find = 0, remove = 0, end = 0;
  };
  auto measure = [](int n, bool batched) {
    Work w;
    Shelf shelf;
    shelf.batchable = true;
    std::vector<std::unique_ptr<Book>> books;
    for (int i = 0; i < n; i++) {
      char name[16];
      std::snprintf(name, sizeof name, "obj%06d", i);
      books.push_back(std::make_unique<Book>(name));
    }
    if (batched) KeyedBatch_Begin();
    uint64_t v0 = g_keyedTreeVisits;
    for (auto& b : books) EXPECT_EQ(b->insert(&shelf, false), 1);
    uint64_t v1 = g_keyedTreeVisits;
    for (auto& b : books) EXPECT_EQ(shelf.find(b->key), b.get());
    uint64_t v2 = g_keyedTreeVisits;
    if (batched) KeyedBatch_End();
    uint64_t v3 = g_keyedTreeVisits;
    CheckShelf(shelf);
    std::mt19937 random(7);
    std::shuffle(books.begin(), books.end(), random);
    if (batched) KeyedBatch_Begin();
    uint64_t v4 = g_keyedTreeVisits;
    books.clear();
    uint64_t v5 = g_keyedTreeVisits;
    if (batched) KeyedBatch_End();
    EXPECT_EQ(shelf.count, 0);
    EXPECT_EQ(shelf.root, nullptr);
    w.insert = double(v1 - v0) / n;
    w.find = double(v2 - v1) / n;
    w.end = double(v3 - v2) / n;
    w.remove = double(v5 - v4) / n;
    return w;
  };
  const Work small = measure(512, true);
  const Work large = measure(4096, true);
  // log2 grows from 9 to 12: a ratio of 1.33; linear work would give 8.
  EXPECT_LT(large.insert, 1.8 * small.insert) << small.insert << " -> " << large.insert;
  EXPECT_LT(large.find, 1.8 * small.find) << small.find << " -> " << large.find;
  EXPECT_LT(large.remove, 1.8 * small.remove) << small.remove << " -> " << large.remove;
  EXPECT_LT(large.insert, 60.0);
  EXPECT_LT(large.remove, 60.0);
  EXPECT_LE(large.end, 1.0);  // the final rebuild visits each node once
  // Without a batch, each insertion rebalances the whole tree.
  const Work plain = measure(512, false);
  EXPECT_GT(plain.insert, 100.0);
}

// ---------------------------------------------------------------------------
// DEVICE registry.

TEST(Device, AddLookUpRemove) {
  MemStats before{};
  Mem_GetStats(&before);
  EXPECT_NE(Device_Add("Mouse and Keyboard", 42), 0);
  EXPECT_EQ(Device_Add("Mouse and Keyboard", 7), 0) << "names are unique";
  EXPECT_NE(Device_Add("Zero", 0), 0);
  EXPECT_NE(Device_Add("Negative", -5), 0);
  MemStats during{};
  Mem_GetStats(&during);
  EXPECT_EQ(during.blocks, before.blocks + 3) << "one untagged block per entry";

  struct Case {
    const char* name;
    int32_t value;
  };
  const Case cases[] = {
      {"Mouse and Keyboard", 42}, {"Zero", 0},     {"Negative", -5},
      {"mouse and keyboard", 0},  {"Missing", 0},  {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Device_GetValue(c.name), c.value) << c.name;
  EXPECT_EQ(Device_GetValue(nullptr), 0);

  Device_Remove("Mouse and Keyboard");
  Device_Remove("Mouse and Keyboard");  // already gone: nothing happens
  Device_Remove("Missing");
  EXPECT_EQ(Device_GetValue("Mouse and Keyboard"), 0);
  EXPECT_NE(Device_Add("Mouse and Keyboard", 9), 0) << "a removed name can be added again";
  EXPECT_EQ(Device_GetValue("Mouse and Keyboard"), 9);
  for (const char* name : {"Mouse and Keyboard", "Zero", "Negative"}) Device_Remove(name);
  MemStats after{};
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, before.blocks);
  EXPECT_EQ(after.bytes, before.bytes);
}

TEST(Device, NamesAreCutTo31Characters) {
  const std::string full = "0123456789012345678901234567890123456789";  // 40 characters
  const std::string cut = full.substr(0, 31);
  ASSERT_NE(Device_Add(full.c_str(), 1234), 0);
  EXPECT_EQ(Device_GetValue(full.c_str()), 1234);
  EXPECT_EQ(Device_GetValue(cut.c_str()), 1234);
  EXPECT_EQ(Device_GetValue(full.substr(0, 30).c_str()), 0);
  EXPECT_EQ(Device_Add((cut + "different tail").c_str(), 1), 0) << "same first 31 characters";
  Device_Remove((cut + "x").c_str());
  EXPECT_EQ(Device_GetValue(full.c_str()), 0);
}

TEST(Device, ConcurrentRegistration) {
  constexpr int kThreads = 4;
  constexpr int kNames = 50;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([t, &failures] {
      char name[32];
      for (int i = 0; i < kNames; i++) {
        std::snprintf(name, sizeof name, "port %d.%d", t, i);
        if (!Device_Add(name, t * 1000 + i)) failures++;
        if (Device_GetValue(name) != t * 1000 + i) failures++;
      }
      for (int i = 0; i < kNames; i += 2) {
        std::snprintf(name, sizeof name, "port %d.%d", t, i);
        Device_Remove(name);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  char name[32];
  for (int t = 0; t < kThreads; t++) {
    for (int i = 0; i < kNames; i++) {
      std::snprintf(name, sizeof name, "port %d.%d", t, i);
      EXPECT_EQ(Device_GetValue(name), i % 2 ? t * 1000 + i : 0) << name;
      Device_Remove(name);
    }
  }
}

}  // namespace
