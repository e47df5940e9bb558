/*
 * Builds small node trees by path under one owner and checks how they are linked, drawn in order,
 * looked up, visited by pattern and deleted. Most tests turn the outcome into a string of names,
 * from the draw list or from a request whose operation logs each node it reaches, and compare
 * that. The log is one global vector, so it is cleared before each walk. Replacing and deleting
 * pass through counted edit gates, which have to be open again afterwards, also when the edit was
 * refused. The last test drives those gates alone, with a second thread.
 */
#include "scene/node_path.h"
#include "scene/node_request.h"
#include "scene/scene_env.h"
#include "scene_fixture.h"

namespace orv::test {

// Takes the scene lock itself and is also called by tests that already hold it, so the lock must
// allow nesting on one thread. The returned pointer outlives the guard and is good only until the
// node is deleted or replaced.
SceneNode* SceneTest::Node(const std::string& path) {
  SceneLockGuard lock;
  return FindNodeByPath(FindFirstTopNode(kOwner), path);
}

TEST_F(SceneTest, DrawOrderIsPriorityThenCreation) {
  Make({"a", "b", "c", "d"});
  Node("a")->priority = 5;
  Node("b")->priority = 5;
  Node("c")->priority = 1;  // created later with a lower priority: below a and b
  Node("d")->priority = 5;
  // The priorities were written straight into the nodes, so the list is marked unsorted by hand
  // before the sort.
  GetDrawList(kNormalScreen).sorted = 0;
  SortDrawList(0);
  EXPECT_EQ(DrawOrder(), "c a b d");
  EXPECT_EQ(GetDrawList(kNormalScreen).sorted, 1);

  // Sorting by sequence restores creation order and asks for a re-sort.
  SortDrawListBySequence();
  EXPECT_EQ(DrawOrder(), "a b c d");
  EXPECT_EQ(GetDrawList(kNormalScreen).sorted, 0);

  // A new node clears the flag; an existing order is kept once sorted.
  Make({"e"});
  EXPECT_EQ(GetDrawList(kNormalScreen).sorted, 0);
  SortDrawList(0);
  // e lands below c, whose priority is 1, so a node starts with a lower priority than that. a, b
  // and d share 5 and stay in creation order.
  EXPECT_EQ(DrawOrder(), "e c a b d");
}

TEST_F(SceneTest, CreateLinksNodesAndInheritsFromTheParent) {
  Make({"a"});
  SceneNode* a = Node("a");
  a->x = 10;
  a->y = 20;
  a->z = 3;
  // The position of a is set before its children are made, because a child takes x, y and z from
  // its parent at creation.
  Make({"a/b", "a/c", "z"});
  SceneNode* b = Node("a/b");
  SceneNode* c = Node("a/c");
  ASSERT_TRUE(b && c);
  EXPECT_EQ(a->firstChild, b);
  EXPECT_EQ(b->nextSibling, c);
  EXPECT_EQ(c->prevSibling, b);
  EXPECT_EQ(b->parent, a);
  EXPECT_EQ(b->x, 10);
  EXPECT_EQ(b->parentOffsetY, 20);
  EXPECT_EQ(b->z, 3);
  EXPECT_EQ(b->ownerKey, kOwner);
  // A name of one character hashes to that character's own code.
  EXPECT_EQ(b->nameHash, uint32_t('b'));
  EXPECT_EQ(b->clipArea.get(), ScreenClipArea().get());
  EXPECT_EQ(b->shown, 0);
  EXPECT_EQ(b->drawSlot, kIdleSlot);
  EXPECT_EQ(b->choiceParams[5], -1);
  EXPECT_LT(a->creationSeq, b->creationSeq);
  EXPECT_NE(b->id, c->id);
  EXPECT_EQ(FindFirstTopNode(kOwner), a);
  EXPECT_EQ(a->nextSibling, Node("z"));

  // a/d is made after the flag is cleared, so it starts at 0 although a stands at x 10.
  a->inheritPosition = 0;
  Make({"a/d"});
  EXPECT_EQ(Node("a/d")->x, 0);
  EXPECT_EQ(Node("a/d")->parentOffsetX, 0);
}

TEST_F(SceneTest, MalformedOrOrphanPathsFailWithoutTouchingTheTree) {
  Make({"a"});
  SceneLockGuard lock;
  // In turn: a parent that does not exist, an empty last component, an empty first component, and
  // no path.
  for (const char* path : {"x/b", "a/", "/b", ""}) {
    EXPECT_EQ(CreateNodeByPath(kOwner, path), nullptr) << path;
  }
  EXPECT_EQ(CreateNodeByPath(-1, "q"), nullptr);
  // 255 characters is the longest name accepted; one more is refused.
  EXPECT_EQ(CreateNodeByPath(kOwner, std::string(256, 'n')), nullptr);
  EXPECT_NE(CreateNodeByPath(kOwner, std::string(255, 'n')), nullptr);
  EXPECT_NE(FindNodeByPath(FindFirstTopNode(kOwner), "a"), nullptr) << "\"a/\" must not replace a";
}

TEST_F(SceneTest, ReplacingAtAPathFreesTheWholeSubtree) {
  Make({"a", "a/b", "a/b/c", "a/d", "e"});
  SceneNode* old = Node("a");
  int64_t before = LiveNodeCount();
  Make({"a"});
  // Four nodes go (a, a/b, a/b/c and a/d) and one new a comes, which makes three fewer.
  EXPECT_EQ(LiveNodeCount(), before - 3);
  SceneNode* fresh = Node("a");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->firstChild, nullptr);
  EXPECT_EQ(Node("a/b"), nullptr);
  // The new a does not take over the old one's place in the draw list; it comes after e.
  EXPECT_EQ(DrawOrder(), "e a");
  (void)old;
  EXPECT_TRUE(IsGateOpen(EditGate::Replace));
}

TEST_F(SceneTest, LockedNodeAtThePathBlocksCreationAndStays) {
  Make({"a", "a/b"});
  SceneNode* a = Node("a");
  a->locked = 1;
  {
    SceneLockGuard lock;
    EXPECT_EQ(CreateNodeByPath(kOwner, "a"), nullptr);
  }
  EXPECT_EQ(Node("a"), a);
  EXPECT_NE(Node("a/b"), nullptr);
  // The refused creation must let go of the gate too, or later replacements would find it closed.
  EXPECT_TRUE(IsGateOpen(EditGate::Replace));
  a->locked = 0;
}

TEST_F(SceneTest, DeleteFreesLockedDescendantsButRefusesALockedNode) {
  Make({"a", "a/b", "a/b/c", "n"});
  Node("a/b")->locked = 1;
  Node("a/b/c")->locked = 1;
  SceneLockGuard lock;
  SceneNode* n = Node("n");
  n->locked = 1;
  // The lock counts on the node that is asked for. The next two calls are refused as well, for an
  // owner without a tree and for a null node.
  EXPECT_EQ(DeleteNodeTree(n, kOwner), 0);
  EXPECT_EQ(DeleteNodeTree(Node("a"), -1), 0);
  EXPECT_EQ(DeleteNodeTree(nullptr, kOwner), 0);
  int64_t before = LiveNodeCount();
  EXPECT_EQ(DeleteNodeTree(Node("a"), kOwner), 1);
  // a, a/b and a/b/c are gone; the locks on the two lower ones did not hold them.
  EXPECT_EQ(LiveNodeCount(), before - 3);
  // The first top-level node was deleted: its next sibling takes its place.
  EXPECT_EQ(FindFirstTopNode(kOwner), n);
  EXPECT_EQ(n->prevSibling, nullptr);
  n->locked = 0;
}

TEST_F(SceneTest, UnlinkingKeepsSiblingChainsWhole) {
  Make({"p", "p/a", "p/b", "p/c"});
  SceneLockGuard lock;
  // The deletions take the middle child, then the last, then the only one left, so each meets a
  // different set of neighbours to relink.
  ASSERT_EQ(DeleteNodeTree(Node("p/b"), kOwner), 1);
  EXPECT_EQ(Node("p/a")->nextSibling, Node("p/c"));
  EXPECT_EQ(Node("p/c")->prevSibling, Node("p/a"));
  ASSERT_EQ(DeleteNodeTree(Node("p/c"), kOwner), 1);
  EXPECT_EQ(Node("p/a")->nextSibling, nullptr);
  ASSERT_EQ(DeleteNodeTree(Node("p/a"), kOwner), 1);
  EXPECT_EQ(Node("p")->firstChild, nullptr);
  // Deleting a root frees its tree but keeps the root.
  ASSERT_EQ(DeleteNodeTree(FindRootNode(kOwner), kOwner), 1);
  EXPECT_EQ(FindFirstTopNode(kOwner), nullptr);
  EXPECT_NE(FindRootNode(kOwner), nullptr);
}

// Its address is passed as a channel and as an image. The channel's deleter casts it back and sets
// alive to -1, which shows when the last reference went.
struct Tracker {
  int alive = 0;
};

TEST_F(SceneTest, BorrowersSurviveTheirOwnerWithPointersCleared) {
  Make({"owner", "owner/kid", "other"});
  SceneNode* owner = Node("owner");
  SceneNode* kid = Node("owner/kid");
  SceneNode* other = Node("other");
  Tracker sound;
  auto channel = std::shared_ptr<SoundChannel>(reinterpret_cast<SoundChannel*>(&sound), [](SoundChannel* p) {
    reinterpret_cast<Tracker*>(p)->alive = -1;
  });
  sound.alive = 1;
  // The second member of the pair names the node that owns the resource. A node whose pair names
  // another node is a borrower and must lose the pointer when that node is deleted.
  owner->soundChannel = {channel, owner};
  other->soundChannel = {channel, owner};  // borrowed
  // Leaves the two nodes as the only holders. With this local reference alive the deleter could
  // not run during the deletion below.
  channel.reset();
  auto area = std::make_shared<ClipArea>();
  owner->clipArea = {area, owner};
  other->clipArea = {area, owner};
  area.reset();
  // The deleter does nothing because the object behind the pointer is on the stack.
  other->sprite = std::shared_ptr<ImageObject>(reinterpret_cast<ImageObject*>(&sound), [](ImageObject*) {});
  other->spriteImageOwner = owner;
  other->drawSlot = kDrawImageSlot;
  other->focusLeft = owner;
  // kid is deleted as part of owner's subtree, so links to descendants have to be cleared as well
  // as links to owner itself.
  other->focusRight = kid;
  ASSERT_EQ(other->inSnapshot, 1);

  SceneLockGuard lock;
  ASSERT_EQ(DeleteNodeTree(owner, kOwner), 1);
  EXPECT_EQ(sound.alive, -1) << "the owner's channel must be freed with its last reference";
  EXPECT_FALSE(other->soundChannel);
  EXPECT_FALSE(other->clipArea);
  EXPECT_EQ(other->sprite, nullptr);
  // With its borrowed sprite gone, the node must not keep a draw slot that would use it.
  EXPECT_EQ(other->drawSlot, kIdleSlot);
  EXPECT_EQ(other->enterHook, kIdleSlot);
  EXPECT_EQ(other->focusLeft, nullptr);
  EXPECT_EQ(other->focusRight, nullptr);
  EXPECT_EQ(other->inSnapshot, 0);
}

// Records the names an operation visits.
std::vector<std::string> visited;
int RecordOperation(SceneNode& node, NodeRequest&) {
  visited.push_back(node.name);
  return 1;
}

// Runs a request from the sibling list at first and returns the visited names in order, parted by
// spaces. first may be null; then only patterns that begin with "@" or "<" reach a node.
std::string Visit(SceneNode* first, const std::string& pattern, int recurse = 0) {
  visited.clear();
  NodeRequest request;
  request.ownerKey = SceneTest::kOwner;
  request.pattern = pattern;
  request.recurse = recurse;
  request.operation = RecordOperation;
  SceneLockGuard lock;
  ApplyRequestByPath(first, request);
  EXPECT_EQ(request.pattern, pattern) << "the pattern must be restored";
  std::string out;
  for (auto& n : visited) out += (out.empty() ? "" : " ") + n;
  return out;
}

TEST_F(SceneTest, PathLookups) {
  Make({"a", "a/b1", "a/b2", "a/c", "ab", "ab/b", "x", "x/b", "x/b/deep"});
  Node("a/c")->alias = "cc";
  struct Case {
    const char* path;
    const char* found;  // parent/name of the found node, or "" for none
  } cases[] = {
      {"a", "ROOT/a"},        {"a/", "ROOT/a"},     {"a/b*", "a/b1"},   {"a*/b", ""} /* a lookup follows the first match only */, {"*", "ROOT/a"},
      {"x/b/deep", "b/deep"}, {"a/c/x", ""},        {"a/q", ""},        {"q", ""},        {"@cc", "a/c"},
      {"@cc/", "a/c"},        {"@c*", "a/c"},       {"@nope", ""},      {"", ""},         {"a//b1", ""},
  };
  for (const Case& c : cases) {
    SceneNode* n = Node(c.path);
    // Top-level nodes hang below a root named ROOT, so parent is set for every node found here.
    std::string got = n ? n->parent->name + "/" + n->name : "";
    EXPECT_EQ(got, c.found) << c.path;
  }
  SceneLockGuard lock;
  EXPECT_EQ(FindSiblingByName(FindFirstTopNode(kOwner), ""), nullptr);
  // The name is matched against aliases, not node names: "cc" is the alias of a/c.
  EXPECT_EQ(ResolveNodeByName("cc"), Node("a/c"));
  EXPECT_EQ(ResolveNodeByName("*"), Node("a/c")) << "nodes without an alias never match";
}

TEST_F(SceneTest, RequestPatterns) {
  Make({"a", "a/b1", "a/b2", "a/c", "ab", "ab/b", "ab/b/k", "x", "x/b"});
  Node("a/c")->alias = "cc";
  Make({"a/c/m"});
  SceneNode* first = FindFirstTopNode(kOwner);
  struct Case {
    const char* pattern;
    const char* visits;
  } cases[] = {
      {"a/b*", "b1 b2"},
      {"a*/b", "b k"},  // b under a* only exists below ab; its child follows through inheritance
      {"a*x/b", "b k"},
      {"*", "a b1 b2 c m ab b k x b"},
      {"@cc", "c m"},
      {"@cc/*", "m"},
      {"@c*/m", "m"},
      {"a/c/m/x", ""},
      {"q/*", ""},
      {"a/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Visit(first, c.pattern), c.visits) << c.pattern;

  // A node that does not pass its position on keeps the walk out of its
  // subtree unless the request recurses.
  Node("ab")->inheritPosition = 0;
  EXPECT_EQ(Visit(first, "ab"), "ab");
  EXPECT_EQ(Visit(first, "ab", 1), "ab b k");
  // Without a sibling list only "@" and "<" patterns go on.
  EXPECT_EQ(Visit(nullptr, "a"), "");
  EXPECT_EQ(Visit(nullptr, "@cc"), "c m");
}

TEST_F(SceneTest, SystemScreenHasItsOwnDrawList) {
  Make({"n", "n/k"});
  Node("n")->alias = "c";
  constexpr int32_t kSystemOwner = 78;
  ASSERT_TRUE(AddSceneRoot(kSystemOwner));
  // In state 400 new nodes enter the system screen's draw list and "@" searches that list; state
  // 256 below returns to the normal screen.
  SetEngineState(400);
  SceneNode* s = nullptr;
  {
    SceneLockGuard lock;
    s = CreateNodeByPath(kSystemOwner, "s");
    ASSERT_NE(s, nullptr);
    s->alias = "c";
  }
  EXPECT_EQ(GetDrawList(kSystemScreen).entries, std::vector<SceneNode*>{s});
  EXPECT_EQ(s->creationSeq, 1) << "each list counts its own creations";
  SceneNode* sysFirst = FindFirstTopNode(kSystemOwner);
  EXPECT_EQ(Visit(sysFirst, "@c"), "s");
  // Both s and n have the alias "c". Plain "@c" finds the one on the system screen, while a
  // leading "<" turns the search to the normal screen's nodes.
  EXPECT_EQ(Visit(sysFirst, "<@c"), "n k");
  EXPECT_EQ(Visit(sysFirst, "<@c/k"), "k");
  {
    SceneLockGuard lock;
    EXPECT_EQ(ResolveNodeByName("c"), s);
    // A node on the system screen that borrowed from a normal-screen node
    // loses the reference when that node goes.
    s->clipArea = {std::make_shared<ClipArea>(), Node("n")};
    s->focusUp = Node("n/k");
    // n is in the other screen's list, so clearing the borrowers must cover both lists.
    ASSERT_EQ(DeleteNodeTree(Node("n"), kOwner), 1);
    EXPECT_FALSE(s->clipArea);
    EXPECT_EQ(s->focusUp, nullptr);
  }
  SetEngineState(256);
  RemoveSceneOwner(kSystemOwner);
  EXPECT_TRUE(GetDrawList(kSystemScreen).entries.empty());
}

TEST_F(SceneTest, VariableComponentsNameAnAlias) {
  Make({"a", "a/b"});
  Node("a")->alias = "hero";
  SetSceneVariableLookup([](std::string_view name, std::string& value) {
    // Returning false leaves the name unresolved, which is why "$nobody" finds no node below.
    if (name != "$who") return false;
    value = "hero";
    return true;
  });
  SceneLockGuard lock;
  EXPECT_EQ(ResolveNodeByName("$who"), Node("a"));
  EXPECT_EQ(ResolveNodeByName("$who/b"), Node("a/b"));
  EXPECT_EQ(FindNodeByPath(FindFirstTopNode(kOwner), "@$who/b"), Node("a/b"));
  EXPECT_EQ(ResolveNodeByName("$nobody"), nullptr);
  // The lookup is not tied to this test's nodes and would go on answering in later tests.
  SetSceneVariableLookup(nullptr);
}

TEST_F(SceneTest, BusyCheckStopsAtTheFirstBusyNode) {
  Make({"a1", "a2", "a3"});
  Node("a2")->moveSlot = kUpdateMove;
  Node("a3")->moveSlot = kUpdateMove;
  visited.clear();
  NodeRequest request;
  request.pattern = "a*";
  // flag starts at 1 for "all idle", and the first busy node clears it. a1 is idle and the walk
  // goes on; a2 is moving, so a3 is not visited.
  request.flag = 1;
  request.role = NodeOpRole::Busy;
  request.operation = [](SceneNode& node, NodeRequest& r) {
    visited.push_back(node.name);
    return IsNodeBusy(node, r);
  };
  SceneLockGuard lock;
  ApplyRequestByPath(FindFirstTopNode(kOwner), request);
  EXPECT_EQ(request.flag, 0);
  EXPECT_EQ(visited, (std::vector<std::string>{"a1", "a2"}));

  // Asking for one slot looks at that slot only; a finished text is idle.
  SceneNode* a1 = Node("a1");
  a1->textSlot = kTextDoneSlot;
  NodeRequest text;
  text.waitSlot = kTextProcessSlot;
  text.flag = 1;
  EXPECT_EQ(IsNodeBusy(*a1, text), 0);
  a1->textSlot = kTextProcessSlot;
  EXPECT_EQ(IsNodeBusy(*a1, text), 1);
  EXPECT_EQ(text.flag, 0);
  NodeRequest fade;
  fade.waitSlot = kUpdateFade;
  fade.flag = 1;
  // The text slot is still in process, but only the fade slot was asked for.
  EXPECT_EQ(IsNodeBusy(*a1, fade), 0);
}

TEST_F(SceneTest, DeletingStarRemovesEveryUnlockedTopLevelNode) {
  Make({"a", "a/k", "b", "c", "c/k", "d"});
  Node("c")->locked = 1;
  Node("c/k")->locked = 1;
  EXPECT_EQ(DeleteNodesByPath(kOwner, "*"), 1);
  EXPECT_EQ(DrawOrder(), "c k");
  EXPECT_EQ(FindFirstTopNode(kOwner), Node("c"));
  EXPECT_TRUE(IsGateOpen(EditGate::Delete));
  EXPECT_TRUE(IsGateOpen(EditGate::Replace));
  EXPECT_EQ(DeleteNodesByPath(kOwner, ""), 0);

  // Deleting by alias restarts its walk over the changed list.
  Make({"e", "f", "f/g"});
  Node("e")->alias = "al";
  Node("f/g")->alias = "al";
  // Takes the top-level e and the nested f/g but leaves f, which has no alias.
  DeleteNodesByPath(kOwner, "@al");
  EXPECT_EQ(DrawOrder(), "c k f");
  // RemoveSceneOwner (in TearDown) unlocks and frees the rest.
}

TEST_F(SceneTest, AutoDeletionWaitsForTheGatesAndForActivity) {
  Make({"d", "d/k", "keep"});
  SceneNode* d = Node("d");
  SceneLockGuard lock;
  EXPECT_EQ(AutoDeleteDisused(d), 0) << "not disused";
  d->disused = 1;
  d->fadeSlot = kUpdateFade;
  EXPECT_EQ(AutoDeleteDisused(d), 0) << "busy";
  d->fadeSlot = kIdleSlot;
  // Each gate in turn is held by somebody else. The attempt must fail and give back what it had
  // already taken, so the other gates are open again afterwards.
  for (EditGate gate : {EditGate::Scan, EditGate::Replace, EditGate::Delete}) {
    HoldGate(gate);
    EXPECT_EQ(AutoDeleteDisused(d), 0);
    ReleaseGate(gate);
    EXPECT_TRUE(IsGateOpen(EditGate::Replace));
    EXPECT_TRUE(IsGateOpen(EditGate::Delete));
  }
  d->locked = 1;
  EXPECT_EQ(AutoDeleteDisused(d), 0);
  d->locked = 0;
  // With every obstacle removed the same call succeeds and takes d/k along.
  EXPECT_EQ(AutoDeleteDisused(d), 1);
  EXPECT_FALSE(IsAutoDeleteRunning());
  EXPECT_EQ(DrawOrder(), "keep");
}

TEST(EditGates, HoldersCountAndWaitsTakeInOneStep) {
  // This test has no fixture, so it puts the gates into a known state itself.
  ResetEditGates();
  HoldGate(EditGate::Scan);
  HoldGate(EditGate::Scan);  // a second scanner
  ReleaseGate(EditGate::Scan);
  EXPECT_FALSE(IsGateOpen(EditGate::Scan)) << "one scanner must not reopen a gate another holds";
  EXPECT_FALSE(TryTakeGate(EditGate::Scan));
  ReleaseGate(EditGate::Scan);
  EXPECT_TRUE(IsGateOpen(EditGate::Scan));
  ReleaseGate(EditGate::Scan);  // a stray release does not go below open
  EXPECT_TRUE(TryTakeGate(EditGate::Scan));
  // Had the stray release counted down to -1, taking the gate would only bring it to 0 and it
  // would look open here.
  EXPECT_FALSE(IsGateOpen(EditGate::Scan));

  // A waiter takes the gate when the holder lets go, before anybody else can.
  std::atomic<bool> took{false};
  std::thread waiter([&] { took = WaitAndTakeGate(EditGate::Scan, 5000); });
  // Gives the waiter time to block first. If it starts later it finds the gate open and takes it,
  // so the result does not depend on the timing.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ReleaseGate(EditGate::Scan);
  waiter.join();
  EXPECT_TRUE(took.load());
  EXPECT_FALSE(IsGateOpen(EditGate::Scan));
  // A hold is a count and not bound to a thread: the main thread releases what the waiter took.
  ReleaseGate(EditGate::Scan);
  EXPECT_TRUE(IsGateOpen(EditGate::Scan));
}

}  // namespace orv::test
