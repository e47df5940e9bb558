/*
 * Answers the verbs a script sends to a node. RunNodeVerb hands the request to the node's handler,
 * which compares the verb with its own words through VerbIs and passes what it does not know to
 * the next handler, down to HandleGenericVerb. The simple verbs set flags on the node, while the
 * render verbs change the sprite's blend word and mark its area dirty. Process verbs are posted as
 * a state number that another thread picks up, and list verbs move a slider. The text and media
 * handlers ask a function in verbHooks first and go on with their own words only when it answers
 * below zero.
 */
#include "scene/request_verbs.h"

#include "compositor/blend_types.h"
#include "compositor/blend_workers.h"
#include "compositor/image.h"
#include "compositor/image_object.h"
#include "scene/creation_cores.h"
#include "scene/node_request.h"
#include "scene/scene_draw.h"
#include "scene/scene_node.h"
#include "scene/slider.h"

namespace orv {

namespace {

// The hooks start out null, so each use in the handlers tests the pointer first.
VerbHooks verbHooks;

// The low twelve bits hold the mode and the next bit the smoothing flag: 0x1003 & 0xFFF leaves
// mode 3 with smoothing off.
constexpr uint32_t kBlendModeMask = 0xFFF;
constexpr uint32_t kBlendSmoothFlag = 0x1000;

// A new blend word through the kernel selection (which keeps smoothing on a
// normal blend when the word carries the smoothing flag); fails without a
// sprite.
int SetBlendWord(SceneNode& node, uint32_t mode) {
  ImageObject* sprite = node.sprite.get();
  if (!sprite) return 0;
  SelectBlendKernels(sprite, mode);
  MarkNodeDirty(node);
  return 1;
}

// Turning smoothing off always selects the kernels again, while turning it on stops early when the
// flag is already set, so a repeated "Smoothing" neither selects kernels nor dirties the screen.
// Without a sprite both fail.
int Smoothing(SceneNode& node, bool on) {
  ImageObject* sprite = node.sprite.get();
  if (!sprite) return 0;
  if (!on) {
    sprite->blendMode &= kBlendModeMask;
    return SetBlendWord(node, sprite->blendMode);
  }
  // Only an image known to have this format is refused; a sprite that has no image yet takes the
  // flag.
  if (sprite->image && sprite->image->format == ImageFormatColor) return 0;
  if (sprite->blendMode & kBlendSmoothFlag) return 1;
  sprite->blendMode |= kBlendSmoothFlag;
  return SetBlendWord(node, sprite->blendMode);
}

// The process verbs: the wanted state is written only over the state it was
// computed from, so that a verb never overwrites what the block thread has
// just stored, and the other way round.
enum class ProcessVerb { Open, Start, Pause, Resume, Stop };

// Loads the state, works out the wanted one and stores it with a compare-and-exchange. When the
// exchange fails, the loop starts again from a fresh load, so the verb is judged against the new
// state: a Pause that read 1 but lost the race to another value finds nothing to change on the
// second round and leaves that value alone.
int PostProcessVerb(ProcessObject& process, ProcessVerb verb) {
  if (!process.loadState || !process.exchangeState) return 0;
  for (;;) {
    int32_t state = process.loadState(process);
    if (state < 0) return 0;  // the block is gone
    int32_t wanted = state;
    switch (verb) {
      case ProcessVerb::Open:
        if (state != 17) wanted = 18;
        break;
      case ProcessVerb::Start:
        // Start is the one verb that fails on a live process: in states 1 and 2 it returns 0
        // without a wake.
        if (state == 1 || state == 2) return 0;
        // Starting from 20, the state Pause asks for, posts 21 just as Resume does; from the other
        // states it posts 19.
        wanted = state == 20 ? 21 : 19;
        break;
      case ProcessVerb::Pause:
        if (state == 1) wanted = 20;
        break;
      case ProcessVerb::Resume:
        if (state == 20) wanted = 21;
        break;
      case ProcessVerb::Stop: wanted = 22; break;
    }
    // Nothing to write is still a success: Pause in state 5, say, leaves the state as it is, wakes
    // the process and returns 1.
    if (wanted == state) break;
    if (process.exchangeState(process, state, wanted)) break;
  }
  if (process.wake) process.wake(process);
  return 1;
}

}  // namespace

VerbHooks& GetVerbHooks() { return verbHooks; }

bool VerbIs(std::string_view verb, std::string_view word) {
  // The cut comes before the comparison, so a word longer than 63 characters can never match.
  if (verb.size() > kVerbMaxChars) verb = verb.substr(0, kVerbMaxChars);
  // The size test also keeps the read of verb[word.size()] below in range. "Smoothing 1" matches
  // the word "Smoothing", while "Smoothing2" does not, because a 2 is no separator.
  if (word.empty() || verb.size() < word.size() || verb.substr(0, word.size()) != word) return false;
  if (verb.size() == word.size()) return true;
  const char next = verb[word.size()];
  return next == '\t' || next == ' ';
}

int RunNodeVerb(SceneNode& node, NodeRequest& request) {
  return node.verbHandler ? node.verbHandler(node, request) : HandleGenericVerb(node, request);
}

// The end of every chain: the 0 returned here for an unknown word is what the script's request
// gets back.
int HandleGenericVerb(SceneNode& node, NodeRequest& request) {
  const std::string_view v = request.verb;
  if (VerbIs(v, "Clickable")) {
    node.clickable = 1;
  } else if (VerbIs(v, "UnClickable")) {
    node.clickable = 0;
  } else if (VerbIs(v, "Disused")) {
    node.disused = 1;
  } else if (VerbIs(v, "Hideable")) {
    node.hideable = 1;
  } else if (VerbIs(v, "Lock")) {
    node.locked = 1;
  } else if (VerbIs(v, "UnLock")) {
    node.locked = 0;
  } else if (VerbIs(v, "Passive")) {
    // Without an effect or a hook there is nothing to stop, and the verb still counts as done.
    if (node.effectState && verbHooks.passiveEffect) verbHooks.passiveEffect(node);
  } else {
    return 0;
  }
  return 1;
}

int EraseNodeVerb(SceneNode& node) {
  // Must come before the slot changes: MarkNodeDirty adds a visible sprite's area only while the
  // draw slot is a drawing one, so after the switch to kErasedSlot the old picture would stay on
  // the screen.
  MarkNodeDirty(node);
  node.drawSlot = kErasedSlot;
  if (!node.textObject) {
    node.textSlot = kIdleSlot;
  } else if (node.textSlot != kIdleSlot && node.textSlot != kTextDoneSlot) {
    node.textSlot = kErasedSlot;
  }
  node.needsRedraw = 1;
  return 1;
}

int EnterNodeVerb(SceneNode& node) {
  if (node.textObject) {
    if (verbHooks.restartTextClock) verbHooks.restartTextClock(node);
    node.textSlot = kTextProcessSlot;
  } else {
    node.textSlot = kIdleSlot;
  }
  // The hook runs before MarkNodeDirty because it may set the draw slot (ChooseDrawSlot does), and
  // MarkNodeDirty decides by that slot whether the sprite's area is added.
  RunSlot(node, node.enterHook);
  node.needsRedraw = 1;
  MarkNodeDirty(node);
  return 1;
}

int HandleImageVerb(SceneNode& node, NodeRequest& request) {
  const std::string_view v = request.verb;
  if (VerbIs(v, "NormalRender")) return SetBlendWord(node, BlendNormal);
  if (VerbIs(v, "AddRender")) return SetBlendWord(node, BlendAdd);
  if (VerbIs(v, "SubRender")) return SetBlendWord(node, BlendSub);
  if (VerbIs(v, "OverlayRender")) return SetBlendWord(node, BlendOverlay);
  if (VerbIs(v, "MulRender")) return SetBlendWord(node, BlendMul);
  if (VerbIs(v, "Smoothing")) return Smoothing(node, true);
  if (VerbIs(v, "UnSmoothing")) return Smoothing(node, false);
  if (VerbIs(v, "Erase")) return EraseNodeVerb(node);
  if (VerbIs(v, "Enter")) return EnterNodeVerb(node);
  return HandleGenericVerb(node, request);
}

// The hook sees the verb first and may take over even "Erase" or "Enter"; its 0 ends the chain as
// a failure, and only a negative answer goes on. The render verbs are not in this chain, so
// "AddRender" fails here unless the hook takes it.
int HandleTextVerb(SceneNode& node, NodeRequest& request) {
  if (verbHooks.textVerb) {
    const int result = verbHooks.textVerb(node, request);
    if (result >= 0) return result;
  }
  const std::string_view v = request.verb;
  if (VerbIs(v, "Erase")) return EraseNodeVerb(node);
  if (VerbIs(v, "Enter")) return EnterNodeVerb(node);
  if (VerbIs(v, "Smoothing")) return Smoothing(node, true);
  if (VerbIs(v, "UnSmoothing")) return Smoothing(node, false);
  return HandleGenericVerb(node, request);
}

int HandleMediaVerb(SceneNode& node, NodeRequest& request) {
  if (verbHooks.mediaVerb) {
    const int result = verbHooks.mediaVerb(node, request);
    if (result >= 0) return result;
  }
  return HandleImageVerb(node, request);
}

int HandleProcessVerb(SceneNode& node, NodeRequest& request) {
  const std::string_view v = request.verb;
  ProcessVerb verb;
  if (VerbIs(v, "Open")) {
    verb = ProcessVerb::Open;
  } else if (VerbIs(v, "Start")) {
    verb = ProcessVerb::Start;
  } else if (VerbIs(v, "Pause")) {
    verb = ProcessVerb::Pause;
  } else if (VerbIs(v, "Resume")) {
    verb = ProcessVerb::Resume;
  } else if (VerbIs(v, "Stop")) {
    verb = ProcessVerb::Stop;
  } else {
    return HandleGenericVerb(node, request);
  }
  // With a process the result is final: a failed post is not offered to the media hook.
  if (ProcessObject* process = node.process.get()) return PostProcessVerb(*process, verb);
  // Without a process these three may still concern media on the node; Open and Start have nothing
  // to act on and fail.
  if (verb == ProcessVerb::Pause || verb == ProcessVerb::Resume || verb == ProcessVerb::Stop) {
    if (verbHooks.mediaVerb) {
      const int result = verbHooks.mediaVerb(node, request);
      if (result >= 0) return result;
    }
  }
  return 0;
}

int HandleListVerb(SceneNode& node, NodeRequest& request) {
  const std::string_view v = request.verb;
  SliderOp op;
  if (VerbIs(v, "Increment")) {
    op = kSliderIncrement;
  } else if (VerbIs(v, "Decrement")) {
    op = kSliderDecrement;
  } else if (VerbIs(v, "Next")) {
    op = kSliderNextPage;
  } else if (VerbIs(v, "Prev")) {
    op = kSliderPrevPage;
  } else {
    return HandleImageVerb(node, request);
  }
  SliderRecord* slider = node.slider.get();
  if (!slider) return 0;
  // Set before the step runs, and only once a slider is known to exist; without one the verb fails
  // and changes nothing.
  slider->active = 1;
  RunSliderStep(*slider, op, false);
  if (op != kSliderDecrement && slider->thumb) {
    node.x = slider->thumb->x;
    node.y = slider->thumb->y;
  }
  return 1;
}

}  // namespace orv
