// Intrusive containers: doubly linked lists whose elements know their owning
// list, and string-keyed collections that keep their elements both in a list
// in key order and in a size-balanced search tree.
//
// Putting a record into a container allocates nothing; the record carries the
// links. An element is in at most one list at a time, its owner is non-null
// exactly while it is linked, and a list's count equals its linked elements.
//
// Keyed collections (bs_*): every element is in the list; the tree holds one
// element per distinct key. An element inserted with duplicates allowed whose
// key is already in the tree stays out of the tree (all five tree fields
// zero) and sits in the list directly after the tree node of its key or after
// another duplicate of it. Every tree node records the sizes of its two
// subtrees, and after every insertion into or removal from the tree the whole
// tree is rebalanced from the root so that at every node the two sizes differ
// by at most one. Lookups are logarithmic; insertions and removals of tree
// nodes cost time proportional to the number of elements (the collections are
// meant for small sets read far more often than changed).
//
// Batches: collections that take many insertions and removals at once (the
// name scopes and symbol lists of a loaded or destroyed project) opt in with
// batchable. Between KeyedBatch_Begin and the matching KeyedBatch_End on the
// same thread, a change to such a collection keeps its tree only roughly
// balanced, which costs logarithmic time amortised; the outermost
// KeyedBatch_End rebuilds each tree so changed into the perfectly
// size-balanced form. An insertion rebuilds the highest subtree on its path
// in which one side holds more than about two thirds of the nodes. A
// removal never makes the tree taller (the node's place goes to its
// neighbour in key order from its larger side) and rebuilds nothing until
// the tree is more than twice as tall as a perfectly balanced one of its
// size; then it rebuilds the whole tree. Removing all the elements of a
// large collection so costs a walk down the tree per element and no
// rebuilding worth counting. The keys, the list and every lookup are the
// same as without the batch.
//
// Containers take no lock; each belongs to one thread's data.
//
// Template parameters: LIST is the owner type (derived from list<LIST,T> or
// bs_list<LIST,T>), T the element type (derived from element<LIST,T> or one
// of the bs_ element forms). A type may be both, e.g. a scope that is a child
// of its parent scope and the collection of its own children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/memory.h"
#include "platform/strings.h"

template <class LIST, class T>
class list;

// ---------------------------------------------------------------------------
// element<LIST,T>: the link of an intrusive doubly linked list.

template <class LIST, class T>
class element {
 public:
  LIST* owner = nullptr;  // the list the element is in, null when in none
  T* previous = nullptr;  // previous element, null at the head
  T* next = nullptr;      // next element, null at the tail

  element() = default;
  element(const element&) = delete;
  element& operator=(const element&) = delete;
  // An element never outlives its membership: it leaves its list.
  ~element() { unlink(); }

  bool isLinked() const { return owner != nullptr; }

  // Joins the neighbours, moves the owner's first or last pointer when the
  // element was at an end, decrements the owner's count and clears owner,
  // previous and next. An element that is in no list is only cleared.
  void unlink();

 private:
  static element* link(T* t) { return t; }
  friend class list<LIST, T>;
};

// ---------------------------------------------------------------------------
// list<LIST,T>: {count, first, last}.

template <class LIST, class T>
class list {
 public:
  int32_t count = 0;
  T* first = nullptr;
  T* last = nullptr;

  list() = default;
  list(const list&) = delete;
  list& operator=(const list&) = delete;
  // Elements still linked are detached (not freed), so none keeps a pointer
  // to a list that is gone.
  ~list() { detachAll(); }

  // Each insertion first takes the element out of any list it is in.
  // Appends at the end.
  void append(T* item);
  // Inserts at the front.
  void prepend(T* item);
  // Inserts directly after position (an element of this list); a null
  // position inserts at the front.
  void insertAfter(T* position, T* item);
  // Inserts directly before position (an element of this list); a null
  // position appends.
  void insertBefore(T* position, T* item);
  // Unlinks every element, first element first, without freeing any.
  void detachAll();

  bool contains(const T* item) const {
    return item && static_cast<const element<LIST, T>*>(item)->owner == self();
  }

 private:
  using Link = element<LIST, T>;
  static Link* link(T* t) { return t; }
  LIST* self() { return static_cast<LIST*>(this); }
  const LIST* self() const { return static_cast<const LIST*>(this); }
};

template <class LIST, class T>
void element<LIST, T>::unlink() {
  if (owner) {
    list<LIST, T>* l = owner;
    if (previous) {
      link(previous)->next = next;
    } else {
      l->first = next;
    }
    if (next) {
      link(next)->previous = previous;
    } else {
      l->last = previous;
    }
    l->count--;
  }
  owner = nullptr;
  previous = nullptr;
  next = nullptr;
}

template <class LIST, class T>
void list<LIST, T>::append(T* item) {
  insertBefore(nullptr, item);
}

template <class LIST, class T>
void list<LIST, T>::prepend(T* item) {
  insertAfter(nullptr, item);
}

template <class LIST, class T>
void list<LIST, T>::insertAfter(T* position, T* item) {
  if (!item || item == position) return;
  Link* e = link(item);
  e->unlink();
  T* following = position ? link(position)->next : first;
  e->owner = self();
  e->previous = position;
  e->next = following;
  if (position) {
    link(position)->next = item;
  } else {
    first = item;
  }
  if (following) {
    link(following)->previous = item;
  } else {
    last = item;
  }
  count++;
}

template <class LIST, class T>
void list<LIST, T>::insertBefore(T* position, T* item) {
  if (!item || item == position) return;
  Link* e = link(item);
  e->unlink();
  T* preceding = position ? link(position)->previous : last;
  e->owner = self();
  e->previous = preceding;
  e->next = position;
  if (position) {
    link(position)->previous = item;
  } else {
    last = item;
  }
  if (preceding) {
    link(preceding)->next = item;
  } else {
    first = item;
  }
  count++;
}

template <class LIST, class T>
void list<LIST, T>::detachAll() {
  while (first) link(first)->unlink();
}

// ---------------------------------------------------------------------------
// Batches of changes to keyed collections (see the top of this file).

// The link by which a batchable collection waits for the end of the batch
// that changed it. Part of every bs_list.
class KeyedBatchEntry {
 public:
  bool batchable = false;  // set by the owner: changes inside a batch are deferred
  // True while the collection waits for the end of the batch that changed it.
  bool batchPending() const { return batchPending_; }
 protected:
  KeyedBatchEntry() = default;
  KeyedBatchEntry(const KeyedBatchEntry&) = delete;
  KeyedBatchEntry& operator=(const KeyedBatchEntry&) = delete;
  ~KeyedBatchEntry() = default;

 private:
  KeyedBatchEntry* batchPrevious_ = nullptr;
  KeyedBatchEntry* batchNext_ = nullptr;
  void (*batchFinish_)(KeyedBatchEntry*) = nullptr;
  bool batchPending_ = false;
  friend void KeyedBatch_Enlist(KeyedBatchEntry* entry, void (*finish)(KeyedBatchEntry*));
  friend void KeyedBatch_Withdraw(KeyedBatchEntry* entry);
  friend void KeyedBatch_End();
};

// Opens a batch on this thread; batches nest.
void KeyedBatch_Begin();
// Closes a batch; the outermost one rebuilds every collection it changed.
void KeyedBatch_End();
// True while a batch is open on this thread.
bool KeyedBatch_IsOpen();
// Puts a collection on this thread's list of collections to rebuild at the
// end of the batch (once); finish rebuilds it.
void KeyedBatch_Enlist(KeyedBatchEntry* entry, void (*finish)(KeyedBatchEntry*));
// Takes a collection off that list (when it is rebuilt, emptied or gone).
void KeyedBatch_Withdraw(KeyedBatchEntry* entry);

// A batch for the lifetime of a scope.
class KeyedBatch {
 public:
  KeyedBatch() { KeyedBatch_Begin(); }
  ~KeyedBatch() { KeyedBatch_End(); }
  KeyedBatch(const KeyedBatch&) = delete;
  KeyedBatch& operator=(const KeyedBatch&) = delete;
};

// Tree nodes visited by this thread's lookups, insertions, removals and
// rebalancing (a measure of the work, read by tests).
inline thread_local uint64_t g_keyedTreeVisits = 0;

// ---------------------------------------------------------------------------
// Keyed collections.

template <class LIST, class T>
class bs_list;

// bs_element<LIST,T>: a list element that is also a node of the owner's
// search tree. Elements allocated with `new` are untagged tagged-memory
// blocks (and `new` yields null when memory is short); deleting one through
// its virtual destructor takes it out of the tree and the list and frees it.
template <class LIST, class T>
class bs_element : public element<LIST, T> {
 public:
  // First virtual operation: compares this element's key with key.
  // Negative: this element sorts before it; 0: same key; positive: after.
  virtual int32_t compare(const string& key) const = 0;

  // Takes the element out of the tree and the list.
  virtual ~bs_element() {
    removeFromTree();
    this->unlink();
  }

  T* parent = nullptr;     // null for the root and for elements outside the tree
  T* left = nullptr;       // root of the left subtree
  T* right = nullptr;      // root of the right subtree
  int32_t leftCount = 0;   // tree nodes in the left subtree
  int32_t rightCount = 0;  // tree nodes in the right subtree

  // True when the element is a node of its owner's tree.
  bool isInTree() const;

  // Takes a tree node out of the tree, or hands its place to its first
  // duplicate; zeroes the tree fields and rebalances (inside a batch only
  // as the top of this file says). The element stays in
  // the list (element::unlink takes it out). An element outside the tree
  // only gets its tree fields zeroed.
  void removeFromTree();

  static void* operator new(std::size_t size) noexcept {
    if (size > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    return Mem_AllocUntagged(static_cast<int32_t>(size));
  }
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(void* block) noexcept { Mem_FreeUntagged(block); }
  static void operator delete(void*, void*) noexcept {}

 protected:
  bs_element() = default;

  using Node = bs_element<LIST, T>;
  static Node* node(T* t) { return t; }
  static const Node* node(const T* t) { return t; }
  void clearTreeFields() {
    parent = left = right = nullptr;
    leftCount = rightCount = 0;
  }
  friend class bs_list<LIST, T>;
};

// bs_string<LIST,T>: a keyed element whose key is a string. compare orders
// the keys byte by byte (string::compare); the key's storage is supplied by
// the derived type (bs_cstring carries it inline; records with trailing
// storage attach it with key.attachBuffer).
template <class LIST, class T>
class bs_string : public bs_element<LIST, T> {
 public:
  mstring key;

  int32_t compare(const string& other) const override { return key.compare(other); }

  // Puts the element into the list's tree and list and rebalances. Result 1
  // when inserted, 0 when the key exists and duplicates are not allowed (then
  // nothing changes and the caller still owns the element). An element still
  // in a container is taken out of it first.
  //
  // A duplicate goes directly after the tree node of its key. An element that
  // becomes the right child of a node goes after that node's duplicates, so
  // the list stays in ascending key order also with duplicates.
  int32_t insert(LIST* list, bool allowDuplicates);
};

// bs_cstring<N,LIST,T>: a bs_string with its key in an inline buffer of N
// bytes, so keys are cut at (N rounded down to a multiple of 4) - 1
// characters.
template <int N, class LIST, class T>
class bs_cstring : public bs_string<LIST, T> {
  static_assert(N >= 4, "a key buffer needs at least 4 bytes");

 public:
  bs_cstring() { this->key.attachBuffer(keyBuffer_, N, 0); }
  explicit bs_cstring(const char* name) : bs_cstring() { this->key.set(name); }

 private:
  alignas(4) char keyBuffer_[N];
};

// bs_list<LIST,T>: a list head followed by the tree root.
template <class LIST, class T>
class bs_list : public list<LIST, T>, public KeyedBatchEntry {
 public:
  T* root = nullptr;

  bs_list() = default;
  // Elements still linked are detached (not freed).
  ~bs_list() {
    removeAll();
    KeyedBatch_Withdraw(this);
  }

  // The tree node whose key compares equal to key, or null. Duplicates are
  // never tree nodes, so this is the first element of its key in the list.
  T* find(const string& key) const;
  T* find(const string* key) const { return key ? find(*key) : nullptr; }
  // The same for a NUL-terminated text (null counts as "").
  T* find(const char* key) const;

  // Restores the size balance of every node of the subtree at subtreeRoot.
  void rebalance(T* subtreeRoot);
  // Relinks the subtree at subtreeRoot (a tree node) into the perfectly
  // size-balanced shape of its nodes, in time proportional to its size.
  void rebuild(T* subtreeRoot);

  // Detaches every element from the tree and the list, first element first,
  // without freeing any.
  void removeAll();

 private:
  using Node = bs_element<LIST, T>;
  static Node* node(T* t) { return t; }
  // Points old's parent (or the root) at replacement.
  void replaceChild(T* parent, const Node* old, T* replacement);
  // Every ancestor of a node that goes loses one node on the side the walk
  // up comes from.
  static void uncountInAncestors(const Node* x);
  // After an insertion or removal whose changed counts all lie on the path
  // from changed up to the root: rebalances the whole tree, or inside a
  // batch rebuilds the highest subtree on that path that is out of balance.
  void restoreBalance(T* changed);
  // The first tree node at or after element in the list (duplicates are
  // skipped), or null.
  T* treeNodeFrom(T* element) const;
  // Takes the next n tree nodes from *cursor on, in list order, and links
  // them as a perfectly size-balanced subtree; returns its root.
  T* linkBalanced(T** cursor, int32_t n);
  static void finishBatch(KeyedBatchEntry* entry);
  // Tree nodes (duplicates outside the tree not counted).
  int32_t treeSize() const { return root ? node(root)->leftCount + node(root)->rightCount + 1 : 0; }
  // Height of a perfectly size-balanced tree of that many nodes.
  static int32_t perfectHeight(int32_t nodes) {
    int32_t h = 0;
    while ((int64_t(1) << h) < int64_t(nodes) + 1) h++;
    return h;
  }
  // The first change inside a batch starts the height bound from the
  // perfectly balanced tree that every change outside a batch (and the end
  // of every batch) leaves.
  void startBatchHeight() {
    if (!batchPending()) batchHeight_ = perfectHeight(treeSize());
  }
  // A removal inside a batch (see the top of this file); x is a tree node
  // whose key has no duplicate.
  void removeKeepingHeight(Node* x);

  // While the collection waits for the end of a batch: at least the height
  // of its tree.
  int32_t batchHeight_ = 0;
  friend class bs_element<LIST, T>;
  friend class bs_string<LIST, T>;
};

// bs_stringlist<LIST,T>: a bs_list of string-keyed elements.
template <class LIST, class T>
class bs_stringlist : public bs_list<LIST, T> {};

// ---------------------------------------------------------------------------
// Template operations.

template <class LIST, class T>
bool bs_element<LIST, T>::isInTree() const {
  if (parent) return true;
  if (!this->owner) return false;
  const bs_list<LIST, T>* l = this->owner;
  return l->root && node(l->root) == this;
}

template <class LIST, class T>
void bs_list<LIST, T>::uncountInAncestors(const Node* x) {
  const Node* child = x;
  for (T* p = x->parent; p; child = node(p), p = node(p)->parent) {
    g_keyedTreeVisits++;
    if (node(p)->left && node(node(p)->left) == child) {
      node(p)->leftCount--;
    } else {
      node(p)->rightCount--;
    }
  }
}

template <class LIST, class T>
void bs_list<LIST, T>::replaceChild(T* parent, const Node* old, T* replacement) {
  if (!parent) {
    root = replacement;
  } else if (node(parent)->left && node(node(parent)->left) == old) {
    node(parent)->left = replacement;
  } else {
    node(parent)->right = replacement;
  }
}

template <class LIST, class T>
T* bs_list<LIST, T>::find(const string& key) const {
  T* n = root;
  while (n) {
    g_keyedTreeVisits++;
    int32_t c = node(n)->compare(key);
    if (c == 0) return n;
    n = c > 0 ? node(n)->left : node(n)->right;
  }
  return nullptr;
}

template <class LIST, class T>
T* bs_list<LIST, T>::find(const char* key) const {
  string probe;  // read-only view of the caller's text
  if (!key) key = "";
  probe.attach(const_cast<char*>(key), String_Length(key));
  T* result = find(probe);
  probe.data = nullptr;  // never let the view touch the caller's text
  probe.length = probe.capacity = 0;
  return result;
}

template <class LIST, class T>
void bs_list<LIST, T>::rebalance(T* subtreeRoot) {
  T* n = subtreeRoot;
  while (n) {
    g_keyedTreeVisits++;
    Node* e = node(n);
    int32_t l = e->leftCount;
    int32_t r = e->rightCount;
    if (r - l >= 2) {
      // The right child takes n's place; n, keeping its left subtree, hangs
      // below the leftmost node of that child's subtree.
      T* c = e->right;
      replaceChild(e->parent, n, c);
      node(c)->parent = e->parent;
      T* m = c;
      for (;;) {
        node(m)->leftCount += l + 1;
        if (!node(m)->left) break;
        m = node(m)->left;
      }
      node(m)->left = n;
      e->parent = m;
      e->right = nullptr;
      e->rightCount = 0;
      n = c;
      continue;
    }
    if (l - r >= 2) {
      T* c = e->left;
      replaceChild(e->parent, n, c);
      node(c)->parent = e->parent;
      T* m = c;
      for (;;) {
        node(m)->rightCount += r + 1;
        if (!node(m)->right) break;
        m = node(m)->right;
      }
      node(m)->right = n;
      e->parent = m;
      e->left = nullptr;
      e->leftCount = 0;
      n = c;
      continue;
    }
    if (e->left) rebalance(e->left);
    n = e->right;
  }
}

template <class LIST, class T>
void bs_list<LIST, T>::removeAll() {
  while (T* item = this->first) {
    node(item)->clearTreeFields();
    node(item)->unlink();
  }
  root = nullptr;
  KeyedBatch_Withdraw(this);
}

template <class LIST, class T>
T* bs_list<LIST, T>::treeNodeFrom(T* element) const {
  // Unconsumed tree nodes still carry their parent (or are the root);
  // duplicates have no tree links.
  while (element && !node(element)->parent && element != root) element = node(element)->next;
  return element;
}

template <class LIST, class T>
T* bs_list<LIST, T>::linkBalanced(T** cursor, int32_t n) {
  if (n <= 0) return nullptr;
  const int32_t leftSize = (n - 1) / 2;
  const int32_t rightSize = n - 1 - leftSize;
  T* leftRoot = linkBalanced(cursor, leftSize);
  T* self = *cursor;
  g_keyedTreeVisits++;
  *cursor = treeNodeFrom(node(self)->next);
  T* rightRoot = linkBalanced(cursor, rightSize);
  Node* e = node(self);
  e->left = leftRoot;
  e->right = rightRoot;
  e->leftCount = leftSize;
  e->rightCount = rightSize;
  if (leftRoot) node(leftRoot)->parent = self;
  if (rightRoot) node(rightRoot)->parent = self;
  return self;
}

template <class LIST, class T>
void bs_list<LIST, T>::rebuild(T* subtreeRoot) {
  if (!subtreeRoot) return;
  Node* top = node(subtreeRoot);
  T* parent = top->parent;
  const bool onLeft = parent && node(parent)->left == subtreeRoot;
  const int32_t size = top->leftCount + top->rightCount + 1;
  T* cursor = subtreeRoot;
  while (node(cursor)->left) cursor = node(cursor)->left;
  T* built = linkBalanced(&cursor, size);
  node(built)->parent = parent;
  if (!parent) {
    root = built;
  } else if (onLeft) {
    node(parent)->left = built;
  } else {
    node(parent)->right = built;
  }
}

template <class LIST, class T>
void bs_list<LIST, T>::finishBatch(KeyedBatchEntry* entry) {
  auto* self = static_cast<bs_list<LIST, T>*>(entry);
  self->rebuild(self->root);
}

template <class LIST, class T>
void bs_list<LIST, T>::restoreBalance(T* changed) {
  if (!batchable || !KeyedBatch_IsOpen()) {
    rebalance(root);
    return;
  }
  startBatchHeight();
  // The highest node where one side holds more than two thirds of the
  // subtree (weights counted as sizes + 1).
  T* highest = nullptr;
  int32_t steps = 0;
  int32_t highestStep = 0;
  for (T* p = changed; p; p = node(p)->parent) {
    g_keyedTreeVisits++;
    steps++;
    const int32_t l = node(p)->leftCount;
    const int32_t r = node(p)->rightCount;
    const int64_t larger = (l > r ? l : r) + 1;
    if (3 * larger > 2 * (int64_t(l) + r + 2)) {
      highest = p;
      highestStep = steps;
    }
  }
  // The depth of the changed node: the tree's height may have grown to it.
  int32_t depth = steps;
  if (highest) {
    const int32_t size = node(highest)->leftCount + node(highest)->rightCount + 1;
    rebuild(highest);
    depth = steps - highestStep + perfectHeight(size);
  }
  if (depth > batchHeight_) batchHeight_ = depth;
  KeyedBatch_Enlist(this, &bs_list<LIST, T>::finishBatch);
}

template <class LIST, class T>
void bs_list<LIST, T>::removeKeepingHeight(Node* x) {
  startBatchHeight();
  T* const parent = x->parent;
  T* const left = x->left;
  T* const right = x->right;

  uncountInAncestors(x);

  // A node with one child hands its place to it. A node with two gives it
  // to its neighbour in key order on its larger side (the leftmost node of
  // the right subtree or the rightmost of the left one), which leaves its
  // own place to its only child. No path gets longer.
  // near: the side the neighbour is taken from; far: the other. The
  // neighbour is the far-most node of the near subtree.
  auto promote = [&](T* Node::*nearSide, T* Node::*farSide, int32_t Node::*nearCount,
                     int32_t Node::*farCount) -> T* {
    T* const top = x->*nearSide;
    T* s = top;
    g_keyedTreeVisits++;
    while (node(s)->*farSide) {
      g_keyedTreeVisits++;
      s = node(s)->*farSide;
    }
    if (s != top) {
      T* sp = node(s)->parent;
      node(sp)->*farSide = node(s)->*nearSide;
      if (node(s)->*nearSide) node(node(s)->*nearSide)->parent = sp;
      for (T* p = sp;; p = node(p)->parent) {
        node(p)->*farCount -= 1;
        if (p == top) break;
      }
      node(s)->*nearSide = top;
      node(s)->*nearCount = x->*nearCount - 1;
      node(top)->parent = s;
    }
    T* const other = x->*farSide;
    node(s)->*farSide = other;
    node(s)->*farCount = x->*farCount;
    node(other)->parent = s;
    return s;
  };
  T* replacement = nullptr;
  if (!left || !right) {
    replacement = left ? left : right;
  } else if (x->rightCount >= x->leftCount) {
    replacement = promote(&Node::right, &Node::left, &Node::rightCount, &Node::leftCount);
  } else {
    replacement = promote(&Node::left, &Node::right, &Node::leftCount, &Node::rightCount);
  }
  replaceChild(parent, x, replacement);
  if (replacement) node(replacement)->parent = parent;
  x->clearTreeFields();

  // Lookups stay within twice the perfect number of steps.
  const int32_t nodes = treeSize();
  if (batchHeight_ > 2 * perfectHeight(nodes)) {
    rebuild(root);
    batchHeight_ = perfectHeight(nodes);
  }
  KeyedBatch_Enlist(this, &bs_list<LIST, T>::finishBatch);
}

template <class LIST, class T>
void bs_element<LIST, T>::removeFromTree() {
  // Runs from the destructor too, so it never converts `this` to T nor calls
  // a virtual operation: the tree is rewired through base pointers.
  if (!isInTree()) {
    clearTreeFields();
    return;
  }
  bs_list<LIST, T>* l = this->owner;

  // The first duplicate of this key, if any, takes the node's place as is.
  T* following = this->next;
  if (following && !node(following)->parent && !node(following)->left &&
      !node(following)->right && l->root != following) {
    Node* d = node(following);
    d->parent = parent;
    d->left = left;
    d->right = right;
    d->leftCount = leftCount;
    d->rightCount = rightCount;
    if (left) node(left)->parent = following;
    if (right) node(right)->parent = following;
    l->replaceChild(parent, this, following);
    clearTreeFields();
    return;
  }
  if (l->batchable && KeyedBatch_IsOpen()) {
    l->removeKeepingHeight(this);
    return;
  }

  T* replacement = nullptr;
  T* deepest = parent;  // the deepest node whose counts change
  if (leftCount < rightCount) {
    // The right child replaces the node; the left subtree hangs below the
    // leftmost node of the right subtree.
    replacement = right;
    T* m = right;
    for (;;) {
      node(m)->leftCount += leftCount;
      if (!node(m)->left) break;
      m = node(m)->left;
    }
    node(m)->left = left;
    if (left) node(left)->parent = m;
    deepest = m;
  } else if (left) {
    replacement = left;
    T* m = left;
    for (;;) {
      node(m)->rightCount += rightCount;
      if (!node(m)->right) break;
      m = node(m)->right;
    }
    node(m)->right = right;
    if (right) node(right)->parent = m;
    deepest = m;
  }

  l->uncountInAncestors(this);
  l->replaceChild(parent, this, replacement);
  if (replacement) node(replacement)->parent = parent;
  clearTreeFields();
  l->restoreBalance(deepest);
}

template <class LIST, class T>
int32_t bs_string<LIST, T>::insert(LIST* owningList, bool allowDuplicates) {
  if (!owningList) return 0;
  bs_list<LIST, T>* l = owningList;
  T* self = static_cast<T*>(this);
  using Node = bs_element<LIST, T>;
  auto node = [](T* t) -> Node* { return t; };

  // Refuse before touching anything, so a refused element stays where it is.
  if (!allowDuplicates) {
    T* existing = l->find(key);
    if (existing && existing != self) return 0;
  }
  if (this->owner) {
    this->removeFromTree();
    this->unlink();
  }
  this->clearTreeFields();

  if (!l->root) {
    l->root = self;
    l->prepend(self);
    return 1;
  }

  T* n = l->root;
  for (;;) {
    g_keyedTreeVisits++;
    int32_t c = node(n)->compare(key);
    if (c == 0) {
      if (!allowDuplicates) return 0;  // not reached: refused above
      l->insertAfter(n, self);
      return 1;
    }
    if (c > 0) {
      if (node(n)->left) {
        n = node(n)->left;
        continue;
      }
      node(n)->left = self;
      l->insertBefore(n, self);
      break;
    }
    if (node(n)->right) {
      n = node(n)->right;
      continue;
    }
    node(n)->right = self;
    // After the node's duplicates, which follow it directly in the list.
    T* position = n;
    const string& nodeKey = static_cast<const bs_string*>(n)->key;
    for (T* d = node(n)->next; d && !node(d)->isInTree() && node(d)->compare(nodeKey) == 0;
         d = node(d)->next) {
      position = d;
    }
    l->insertAfter(position, self);
    break;
  }

  this->parent = n;
  T* child = self;
  for (T* p = n; p; child = p, p = node(p)->parent) {
    if (node(p)->left == child) {
      node(p)->leftCount++;
    } else {
      node(p)->rightCount++;
    }
  }
  l->restoreBalance(self);
  return 1;
}

// ---------------------------------------------------------------------------
// DEVICE: a registry of named integer entries. Names keep at most 31
// characters (longer names are cut, for storing and for looking up alike).
// Entries are untagged memory blocks. The registry's one list is never
// destroyed (it lives in a permanent registry, so statics of other files may
// add and remove entries in whatever order the process ends); what it holds
// at exit stays reachable. Its functions may be called from any thread.

class DEVICE_LIST;

class DEVICE : public bs_cstring<32, DEVICE_LIST, DEVICE> {
 public:
  explicit DEVICE(const char* name, int32_t initial = 0)
      : bs_cstring<32, DEVICE_LIST, DEVICE>(name), value(initial) {}
  int32_t value;
};

class DEVICE_LIST : public bs_stringlist<DEVICE_LIST, DEVICE> {};

// Creates an entry (name cut to 31 characters); nonzero on success, 0 when
// the name exists or memory is short.
[[nodiscard]] int32_t Device_Add(const char* name, int32_t value);
// The value of the entry of that name (cut to 31 characters), or 0 when there
// is none.
int32_t Device_GetValue(const char* name);
// Deletes the entry of that name, if any.
void Device_Remove(const char* name);
