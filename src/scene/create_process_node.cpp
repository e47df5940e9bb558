#include "scene/creation_cores.h"
#include "scene/request_verbs.h"
#include "scene/scene_node.h"

namespace orv {

namespace {

// The node's process: its destroy operation runs when the node is freed.
std::shared_ptr<ProcessObject> OwnProcess(std::unique_ptr<ProcessObject> process, int32_t ownerKey) {
  return std::shared_ptr<ProcessObject>(process.release(), [ownerKey](ProcessObject* p) {
    if (p->destroy) p->destroy(*p, ownerKey);
    delete p;
  });
}

}  // namespace

int CreateProcessNode(std::string_view commandText, int32_t ownerKey, std::string_view scope, std::string_view path,
                      int32_t priority, std::string_view posX, std::string_view posY,
                      std::unique_ptr<ProcessObject> process) {
  if (!process) return 0;
  const ThreadHandle thread = process->thread;
  {
    NodeCreation creation(path, ownerKey, scope, commandText);
    SceneNode* node = creation.node();
    if (!node || !creation.Place(posX, posY)) return 0;
    process->owner = node;
    node->process.ptr = OwnProcess(std::move(process), ownerKey);
    node->process.owner = node;
    node->priority = priority;
    node->needsRedraw = 1;
    node->enterHook = kIdleSlot;
    node->verbHandler = HandleProcessVerb;
    creation.Succeed();
  }
  // The scene lock is free again: the process may now run.
  ResumeEngineThread(thread);
  return 1;
}

}  // namespace orv
