// The split and TurnOver effects: their pieces, their ends, and their drawing
// on the frame thread alone.
#include <gtest/gtest.h>

#include <deque>

#include "compositor/blend_workers.h"
#include "compositor/image_object.h"
#include "platform/random.h"
#include "platform/byte_reader.h"
#include "scene/effect_fixture.h"
#include "scene/effects/effect_pieces.h"

namespace orv::test {
namespace {

// Drives the split and TurnOver effects on pattern nodes and reads their pieces straight from the
// effect state. A split stores two triangles per cell, row by row, so on an 8 x 8 grid a piece is
// at 2 * (row * 8 + col) + half; TurnOver keeps a cell's piece at row * 32 + col, with no object
// where there is nothing to show. Attaching already runs the first update, so expected values
// count one more update than turns. The last test compares whole frames instead.
class PieceEffectTest : public EffectFrameTest {
 protected:
  void TearDown() override {
    Engine().skipFlag = 0;
    EffectFrameTest::TearDown();
  }
  static const std::vector<EffectPiece>& Pieces(const SceneNode* node) {
    static const std::vector<EffectPiece> none;
    const auto* state = static_cast<const EffectState*>(node->effectState.get());
    // A node whose effect has ended gives the empty list, so Count says 0. A reference to real
    // pieces lasts only as long as the effect state.
    return state && state->pieces ? state->pieces->pieces : none;
  }
  static int Count(const SceneNode* node) {
    int n = 0;
    for (const EffectPiece& p : Pieces(node)) n += p.object != nullptr;
    return n;
  }
};

TEST_F(PieceEffectTest, SplitCutsTrianglesWithTheirTextureCorners) {
  // A drift is the draw modulo 3, plus 1, so 5 gives 3; once these run out each draw is 0 and
  // gives 1.
  std::deque<uint32_t> draws = {0, 1, 2, 5};
  SetRandomSourceForTesting([&draws] {
    const uint32_t v = draws.empty() ? 0 : draws.front();
    if (!draws.empty()) draws.pop_front();
    return v;
  });
  SceneNode* node = PatternNode("pic", 10, 20, 100, 100);
  ASSERT_EQ(Attach(node, "Split", 1000, 0, 500), 1);
  EXPECT_EQ(Count(node), 128);
  const std::vector<EffectPiece>& p = Pieces(node);
  EXPECT_EQ(p[0].drift, 1);
  EXPECT_EQ(p[1].drift, 2);
  EXPECT_EQ(p[2].drift, 3);
  EXPECT_EQ(p[3].drift, 3);
  // The last cell: column and row 7 at 84, 15 x 15 pixels.
  const EffectPiece& upper = p[126];
  const EffectPiece& lower = p[127];
  ASSERT_NE(lower.object, nullptr);
  EXPECT_EQ(upper.object->geometry->sourceWidth, 15);
  EXPECT_EQ(upper.object->geometry->sourceHeight, 15);
  const int16_t* u = upper.object->geometry->u;
  const int16_t* v = upper.object->geometry->v;
  // The halves share the diagonal from 99, 84 to 84, 99: the upper one adds the top left corner,
  // the lower one the bottom right.
  EXPECT_EQ((std::vector<int>{u[0], v[0], u[1], v[1], u[2], v[2]}), (std::vector<int>{84, 84, 99, 84, 84, 99}));
  u = lower.object->geometry->u;
  v = lower.object->geometry->v;
  EXPECT_EQ((std::vector<int>{u[0], v[0], u[1], v[1], u[2], v[2]}), (std::vector<int>{99, 84, 99, 99, 84, 99}));
  // Offsets x and y + 1, then moved by the first update (drift 1, sign -).
  EXPECT_EQ(p[1].offsetX, 0 - 2);
  // Slot 1 drew 1, hence a drift of 2: the first update takes it from 0 and 1 to -2 and 3.
  EXPECT_EQ(p[1].offsetY, 1 + 2);
  EXPECT_EQ(node->effectName, "Split");
}

TEST_F(PieceEffectTest, SplitPiecesDriftEveryUpdate) {
  // Drift steps 1, 2, 3, 1, 2, 3, ... by slot.
  uint32_t next = 0;
  SetRandomSourceForTesting([&next] { return next++ % 3; });
  SceneNode* node = PatternNode("pic", 10, 20, 100, 100);
  node->sprite->geometry->scaleX = 900;
  node->sprite->geometry->scaleY = 1100;
  ASSERT_EQ(Attach(node, "Split", 1000, 0, 500), 1);  // the attach runs the first update
  SetRandomSourceForTesting(nullptr);
  const int updates = 1 + 7;
  for (int i = 1; i < updates; ++i) Turn();
  ASSERT_TRUE(node->effectUpdateSlot) << "still moving";
  const ImageObject& sprite = *node->sprite;
  const std::vector<EffectPiece>& p = Pieces(node);
  int slot = 0;
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      for (int half = 0; half < 2; ++half, ++slot) {
        const EffectPiece& piece = p[size_t(slot)];
        ASSERT_NE(piece.object, nullptr);
        const int32_t d = slot % 3 + 1, sign = slot % 2 ? -1 : 1;
        EXPECT_EQ(piece.drift, d);
        // Even slots go right and odd ones left, while all go down. Slot 3 is in column 1 of row 0
        // with drift 1, so after 8 updates it stands at 12 - 8 = 4 and 1 + 8 = 9.
        EXPECT_EQ(piece.offsetX, col * 12 + sign * d * updates) << slot;
        EXPECT_EQ(piece.offsetY, row * 12 + 1 + d * updates) << slot;
        const SpriteGeometry& g = *piece.object->geometry;
        EXPECT_EQ(g.rotX, d * updates) << slot;
        EXPECT_EQ(g.rotZ, d * updates) << slot;
        EXPECT_EQ(g.rotY, 0) << slot;
        EXPECT_EQ(g.scaleX, 900);
        EXPECT_EQ(g.scaleY, 1100);
        // Placed by the last update, before its offsets moved on.
        EXPECT_EQ(piece.object->x, sprite.x + piece.offsetX - sign * d) << slot;
        EXPECT_EQ(piece.object->y, sprite.y + piece.offsetY - d) << slot;
      }
  EXPECT_EQ(node->y, sprite.y);
  EXPECT_GT(node->y, 20) << "the node slides down";
  // The 500 given to Attach ends the slide half-way to 576, at 20 + 278 = 298, which is not
  // reached yet.
  EXPECT_LT(node->y, 20 + 556 / 2);
}

TEST_F(PieceEffectTest, SplitToTheBottomEndsAndDrawsNormallyThere) {
  SceneNode* gone = PatternNode("gone", 0, 100, 64, 64);
  SceneNode* kept = PatternNode("kept", 200, 100, 64, 64);
  ASSERT_EQ(Attach(gone, "HardSplit", 0, 0, 1000), 1);
  ASSERT_EQ(Attach(kept, "SoftSplit", 0, 0, 500), 1);
  EXPECT_EQ(Count(gone), 288);
  EXPECT_EQ(Count(kept), 32);
  Turn();
  Turn();
  // At 1000 the node goes the whole way and the effect ends; at 500 it stops half-way, at 338,
  // with its pieces kept and its update slot empty.
  EXPECT_FALSE(gone->effectState);
  EXPECT_EQ(gone->pixelRoutine, nullptr);
  EXPECT_EQ(gone->y, 576);
  EXPECT_TRUE(kept->effectState);
  EXPECT_EQ(kept->effectUpdateSlot, nullptr);
  EXPECT_EQ(kept->y, 100 + 476 / 2);
}

TEST_F(PieceEffectTest, ASplitLoadedPastItsEndEnds) {
  SceneNode* node = PatternNode("pic", 0, 76, 64, 64);
  ByteWriter w;
  for (int32_t v : {0, 1000, 100}) w.I32(v);
  w.U32(0);
  w.I32(6 << 16);
  SceneLockGuard lock;
  node->effectName = "Split";
  ByteReader in(w.bytes().data(), w.size());
  // The loader succeeds even though the effect is over at once: no state is left and the node is
  // at 576, as after a finished split.
  ASSERT_TRUE(LoadLayerEffectState("Split")(*node, in));
  EXPECT_FALSE(node->effectState);
  EXPECT_EQ(node->y, 576);
}

struct TurnCase {
  int stride, rows;
};

TEST_F(PieceEffectTest, TurnOverPiecesStayInsideTheImage) {
  for (TurnCase c : {TurnCase{1024, 576}, {640, 576}, {100, 576}, {20, 576}, {1024, 20}, {640, 20}, {20, 20}}) {
    SceneNode* node = PatternNode("pic", 0, 0, c.stride, c.rows);
    ASSERT_EQ(Attach(node, "TurnOver", 1000, 0, 1000), 1) << c.stride << "x" << c.rows;
    // A stride of 640 gives columns of 21, so column 30 starts at 630 with 10 pixels left and
    // column 31, at 651, can have no piece. With 20 rows rh is 0, so the checks below accept
    // pieces only in row 31, starting at 0.
    const int cw = c.stride / 32 + 1, rh = c.rows / 32;
    int made = 0;
    for (size_t i = 0; i < Pieces(node).size(); ++i) {
      const EffectPiece& piece = Pieces(node)[i];
      if (!piece.object) continue;
      ++made;
      const SpriteGeometry& g = *piece.object->geometry;
      ASSERT_GT(g.sourceWidth, 0);
      ASSERT_GT(g.sourceHeight, 0);
      ASSERT_LE(g.u[1], c.stride) << "piece " << i;
      ASSERT_LE(g.v[2], c.rows) << "piece " << i;
      const int col = int(i) % 32, row = int(i) / 32;
      EXPECT_EQ(g.u[0], col * cw);
      EXPECT_EQ(g.v[0], row * rh);
      if (col < 31 && (col + 1) * cw <= c.stride) {
        EXPECT_EQ(g.sourceWidth, cw);
      }
      if (row < 31) {
        EXPECT_EQ(g.sourceHeight, rh);
      }
    }
    EXPECT_GT(made, 0);
    EXPECT_EQ(DeleteNodesByPath(kFrameOwner, "pic"), 1);
  }
}

TEST_F(PieceEffectTest, TurnOverAtFullCountMovesEveryColumnTwice) {
  SceneNode* node = PatternNode("pic", 0, 0, 640, 576);
  ASSERT_EQ(Attach(node, "TurnOver", 100000, 1000, 1000), 1);
  const EffectPiece& first = Pieces(node)[0];
  const EffectPiece& last = Pieces(node)[31 * 32 + 30];
  EXPECT_EQ(first.offsetX, 0 + 8);
  EXPECT_EQ(last.offsetX, 30 * 21 + 8);
  EXPECT_EQ(first.object->geometry->rotY, 8);
  for (int i = 0; i < 30; ++i) Turn();
  // 31 updates of 8 would make 248, but the angle stops at 180 while the scale goes on growing by
  // 8 each time.
  EXPECT_EQ(first.object->geometry->rotY, 180);
  EXPECT_EQ(first.object->geometry->scaleX, 1000 + 31 * 8);
  // The turns under the skip flag have only to run through; the piece references are not used
  // after this.
  Engine().skipFlag = 1;
  for (int i = 0; i < 5; ++i) Turn();
}

TEST_F(PieceEffectTest, PiecesDrawTheSameWithOneOrTwoWorkersAndHandNothingOver) {
  std::vector<std::vector<uint32_t>> frames;
  // A constant draw gives both rounds the same drifts, so a difference between the frames comes
  // from the worker count.
  SetRandomSourceForTesting([] { return 7u; });
  for (int workers : {1, 2}) {
    SetBlendWorkerCount(workers);
    ASSERT_EQ(InitBlendWorkers(), 1);
    SceneNode* turn = PatternNode("turn", 0, 0, 1024, 576);
    SceneNode* split = PatternNode("split", 0, 0, 1024, 576);
    ASSERT_EQ(Attach(turn, "TurnOver", 1000, 300, 300), 1);
    ASSERT_EQ(Attach(split, "HardSplit", 1000, 100, 100), 1);
    split->sprite->opacity = 128;
    // Cells of 512 x 288: pieces large enough for a shared blit.
    SceneNode* big = PatternNode("big", 0, 0, 2048, 1152);
    ASSERT_EQ(Attach(big, "SoftSplit", 1000, 0, 0), 1);
    big->sprite->opacity = 100;
    MarkWholeScreenDirty();
    // Taken after the attaches, so only what happens during the turn can raise it.
    const uint64_t jobs = BlendWorkerJobCount();
    Turn();
    EXPECT_EQ(BlendWorkerJobCount(), jobs) << workers;
    frames.push_back(capture_.Picture());
    StopBlendWorkers();
    EXPECT_EQ(DeleteNodesByPath(kFrameOwner, "turn"), 1);
    EXPECT_EQ(DeleteNodesByPath(kFrameOwner, "split"), 1);
    EXPECT_EQ(DeleteNodesByPath(kFrameOwner, "big"), 1);
  }
  SetBlendWorkerCount(1);
  EXPECT_TRUE(frames[0] == frames[1]);
}

}  // namespace
}  // namespace orv::test
