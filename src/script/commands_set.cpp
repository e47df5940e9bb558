// The set commands that change existing nodes, Request and Position. The set
// commands hold the command lock for their whole run (busy: the statement is
// retried) and build no command text.
#include "script/commands_set.h"

#include <string>

#include "compositor/image.h"
#include "compositor/image_filters.h"
#include "compositor/image_loader.h"
#include "core/text_helpers.h"
#include "scene/change_cores.h"
#include "scene/creation_cores.h"
#include "scene/cube_node.h"
#include "scene/find_image.h"
#include "scene/motion_trail.h"
#include "scene/node_queries.h"
#include "scene/slider.h"
#include "platform/diagnostics.h"
#include "script/command_args.h"
#include "script/command_dispatch.h"
#include "script/command_table.h"
#include "script/node_path.h"
#include "script/set_command_args.h"
#include "script/script_block.h"
#include "script/script_context.h"
#include "core/variable_store.h"

namespace orv {

namespace {

// The image of a set command: the file first, else the image a node holds.
// *loaded tells whether it came from a file and belongs to the caller.
Image* SourceImage(const SetArgs& args, std::string_view name, bool* loaded) {
  *loaded = false;
  // Without a name neither the loader nor the node search is tried.
  if (name.empty()) return nullptr;
  // A file wins over a node of the same name.
  if (Image* image = LoadImageByName(name)) {
    *loaded = !(image->format & ImageShared);
    return image;
  }
  // This image still belongs to its node, so *loaded stays false and the caller must not release
  // it.
  return FindImageByPath(name, args.scope(), args.owner());
}

}  // namespace

// Consumes the statement through RunSetCommand but changes no node.
size_t SetChipCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs&, const std::string&) {});
}

// Has an empty body like SetChip: the statement is passed over without effect.
size_t DisableCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs&, const std::string&) {});
}

// The statement names the node first and the alias second; the core takes them the other way
// round.
size_t SetAliasCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs& args, const std::string& path) {
    const std::string alias = args.Next(ArgQuoted);
    SetNodeAlias(alias, args.owner(), path);
  });
}

// Each argument is read into a variable of its own. C++ leaves the evaluation order of call
// arguments open, so two Next() calls inside one call could swap x and y.
size_t SetVertexCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs& args, const std::string& path) {
    const std::string x = args.Next();
    const std::string y = args.Next();
    SetNodesVertex(path, args.owner(), x, y);
  });
}

// Order in the statement: on, copy count, opacity, lag, draw under. Any word that IsTrueWord
// refuses counts as 0 for the two flags.
size_t SetBlurCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs& args, const std::string& path) {
    const int32_t on = IsTrueWord(args.Next()) ? 1 : 0;
    const int32_t copyCount = TextToInt32(args.Next());
    const int32_t opacityPerMille = TextToInt32(args.Next());
    const int32_t lagMs = TextToInt32(args.Next());
    const int32_t drawUnder = IsTrueWord(args.Next()) ? 1 : 0;
    SetNodesBlur(path, args.owner(), on, copyCount, opacityPerMille, lagMs, drawUnder);
  });
}

// An unknown keyword is reported but does not end the command; the core still receives it.
size_t SetShadeCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs& args, const std::string& path) {
    const std::string keyword = args.Next();
    if (!IsShadeKeywordCode(FilterKeywordCode(keyword)))
      ReportUnknownKeyword("shade", keyword, "the blur keywords and NULL", "no image changes");
    SetNodesShade(keyword, args.owner(), path);
  });
}

// Works like SetShade with the tone keywords: the check only decides on the report, and the core
// is called either way.
size_t SetToneCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs& args, const std::string& path) {
    const std::string keyword = args.Next();
    if (!IsToneKeywordCode(FilterKeywordCode(keyword)))
      ReportUnknownKeyword("tone", keyword, "Monochrome, Sepia, NegaPosi, TaviroBlue and NULL", "no image changes");
    SetNodesTone(keyword, args.owner(), path);
  });
}

// The text is converted without an integer check, and 0 is passed on as a value.
size_t SetFovCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs& args, const std::string& path) {
    const int32_t fov = TextToInt32(args.Next());
    if (fov >= 0) SetNodesFov(path, args.owner(), fov);  // a negative value does nothing
  });
}

// The image is offered to every node the path stands for, and its owner field tells afterwards
// whether it was taken. The release must therefore come after SetNodesImage.
size_t SetImageCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs& args, const std::string& path) {
    bool loaded = false;
    Image* image = SourceImage(args, args.Next(ArgQuoted), &loaded);
    if (!image) return;
    SetNodesImage(path, args.owner(), image);
    // A loaded image that no node took is ours to let go.
    if (loaded && !image->owner) ReleaseImage(&image);
  });
}

// The source is a node, not a file. A name beginning with "@" is used as the path unchanged; any
// other goes through PathOf.
size_t SetSurfaceCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs& args, const std::string& path) {
    const std::string source = args.Next(ArgQuoted);
    std::string sourcePath;
    // The empty test must come first, since source[0] is read after it.
    if (!source.empty() && source[0] == '@') {
      sourcePath = source;
    } else {
      sourcePath = args.PathOf(source);
    }
    // An empty source path is passed on too, unlike in SetScrollbar.
    SetNodesSurface(path, args.owner(), sourcePath);
  });
}

// All three arguments are read before the checks, and the image is looked up only when x and y are
// integers, so a bad position loads nothing.
size_t SetCompositeCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs& args, const std::string& path) {
    const std::string x = args.Next();
    const std::string y = args.Next();
    const std::string name = args.Next(ArgQuoted);
    if (!IsIntegerText(x) || !IsIntegerText(y)) return;
    bool loaded = false;
    Image* image = SourceImage(args, name, &loaded);
    if (!image) return;
    SetNodesComposite(path, args.owner(), TextToInt32(x), TextToInt32(y), image);
    // Released without looking at the owner, unlike in SetImage: here the nodes do not keep the
    // image. A shared or node-held image has loaded false and is left alone.
    if (loaded) ReleaseImage(&image);
  });
}

// The second name is resolved to a path as well; when that fails no node is touched.
size_t SetScrollbarCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs& args, const std::string& path) {
    const std::string target = args.PathOf(args.Next(ArgQuoted));
    if (!target.empty()) SetNodesScrollbar(path, args.owner(), target);
  });
}

// Accepts integers from 0 up. Text such as "fast" and negative numbers leave the speed as it was.
size_t SetScrollSpeedCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs& args, const std::string& path) {
    const std::string speed = args.Next();
    if (!IsIntegerText(speed)) return;
    const int32_t value = TextToInt32(speed);
    if (value >= 0) SetNodesScrollSpeed(path, args.owner(), value);
  });
}

// Uses SetArgs directly instead of RunSetCommand, so it tests the path itself. The verb is handed
// on unchecked.
size_t RequestCommand(CommandCall& call) {
  SetArgs args(call);
  if (!args.ok()) return args.Done();
  const std::string path = args.PathOf(args.Next(ArgQuoted));
  const std::string verb = args.Next(ArgQuoted);
  if (!path.empty()) RequestNodes(path, args.owner(), verb);
  return args.Done();
}

// Writes a node's position into two script variables. If the name is empty or no node is found,
// neither variable is created or changed.
size_t PositionCommand(CommandCall& call) {
  SetArgs args(call);
  if (!args.ok()) return args.Done();
  const std::string name = args.Next(ArgQuoted);
  // Read raw because these are the names of the variables to write, not values to use.
  const std::string xName = args.Next(ArgRaw);
  const std::string yName = args.Next(ArgRaw);
  if (name.empty()) return args.Done();
  std::string path;
  if (name[0] == '@') {
    path = name;
  } else {
    // The path is joined by hand: scope "a" and name "b" give "a/b", while an empty scope gives
    // just "b".
    const std::string_view scope = args.scope();
    if (!scope.empty()) {
      path.assign(scope);
      path += '/';
    }
    path += name;
  }
  NodePosition at;
  if (!FindNodePosition(path, at)) return args.Done();
  // Each coordinate stands alone: an empty variable name skips that one and the other is still
  // written.
  if (!xName.empty() && GetOrCreateVariable(xName)) SetVariableNumber(xName, at.x);
  if (!yName.empty() && GetOrCreateVariable(yName)) SetVariableNumber(yName, at.y);
  return args.Done();
}

}  // namespace orv
