// The effects' own routines, reached by name through the tables of
// layer_effect.cpp.
#pragma once

#include <memory>

#include "scene/effects/layer_effect.h"

namespace orv {

class ByteReader;
class ByteWriter;

// Screen filters.
std::shared_ptr<void> CreatePlainEffect(SceneNode& node, const NodeRequest& request);
std::shared_ptr<void> CreateNegaPosiEffect(SceneNode& node, const NodeRequest& request);
std::shared_ptr<void> CreateMonochromeEffect(SceneNode& node, const NodeRequest& request);
std::shared_ptr<void> CreateSepiaEffect(SceneNode& node, const NodeRequest& request);
std::shared_ptr<void> CreateTaviroBlueEffect(SceneNode& node, const NodeRequest& request);
std::shared_ptr<void> CreateLensEffect(SceneNode& node, const NodeRequest& request);
// Plain's capture flag: 1 captures every frame, 0 once.
void SetPlainCaptureFlag(SceneNode& node, int32_t flag);
void SavePlainState(const SceneNode& node, ByteWriter& out);
bool LoadPlainState(SceneNode& node, ByteReader& in);

// Distortions.
std::shared_ptr<void> CreateMosaicEffect(SceneNode& node, const NodeRequest& request);
std::shared_ptr<void> CreateWaveEffect(SceneNode& node, const NodeRequest& request);
std::shared_ptr<void> CreateRippleEffect(SceneNode& node, const NodeRequest& request);
std::shared_ptr<void> CreateSpiralEffect(SceneNode& node, const NodeRequest& request);
// Pieces.
std::shared_ptr<void> CreateSplitEffect(SceneNode& node, const NodeRequest& request);
std::shared_ptr<void> CreateTurnOverEffect(SceneNode& node, const NodeRequest& request);
void EndSplitOnLoad(SceneNode& node);

// Particles.
std::shared_ptr<void> CreateRainEffect(SceneNode& node, const NodeRequest& request);
std::shared_ptr<void> CreateLookupRainEffect(SceneNode& node, const NodeRequest& request);
std::shared_ptr<void> CreateFloatBubbleEffect(SceneNode& node, const NodeRequest& request);
std::shared_ptr<void> CreateDropEffect(SceneNode& node, const NodeRequest& request);
void SaveRainState(const SceneNode& node, ByteWriter& out);
bool LoadRainState(SceneNode& node, ByteReader& in);
void SaveDropState(const SceneNode& node, ByteWriter& out);
bool LoadDropState(SceneNode& node, ByteReader& in);

// What a load at or past the last step does at once.
void EndMosaicOrWaveOnLoad(SceneNode& node);
void EndRippleOnLoad(SceneNode& node);

// The common animated record: the two numbers, the duration, the tempo name
// with its 32-bit zero, the progress.
void SaveAnimatedState(const SceneNode& node, ByteWriter& out);
// Reads the record, creates the effect again by the node's effect name, gives
// it the saved progress and, at or past the last step, runs endRule.
bool LoadAnimatedState(SceneNode& node, ByteReader& in, void (*endRule)(SceneNode& node));
// Reads the same record without creating anything.
bool CheckAnimatedState(ByteReader& in);

}  // namespace orv
