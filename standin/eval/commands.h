// The host's modelling commands on scene objects:
//   current state to object (245)  an editable polygon copy of an object with its children and tags
//   join (246)                     an object and its children as one polygon object
//   subdivide (242)                a polygon object refined in place
//
// Each returns its failure as one message naming the object; nothing is changed on failure. The
// commands run in the caller's thread and touch only what they are given (and, for generators,
// their caches, through the Evaluation).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "standin/eval/evaluate.h"
#include "standin/scene/container.h"
#include "standin/scene/node.h"

namespace standin::eval {

// 245: `object` as the scene shows it, as polygon objects (see Evaluation::polygonClone). Null with
// a message on failure.
std::unique_ptr<scene::Node> currentState(Evaluation& evaluation, const scene::Node& object, std::string& error);

// 246: `object` and everything below it as one polygon object named after it, with its matrix.
// Points are placed in `object`'s space (each child through the matrices between them). Tags:
// those of `object` itself (its Phong tag among them); every selection tag below is carried over
// with its indices moved to the joined points or polygons, tags of one type and name merged into
// one. Generators are replaced by their output first. Null with a message on failure.
std::unique_ptr<scene::Node> join(Evaluation& evaluation, const scene::Node& object, std::string& error);

// The settings of the subdivide command, read from a command settings container (null: defaults).
struct SubdivideCommand {
  bool smooth = true;  // 2098
  double angle = kPi;  // 2099, radians: crease angle of smooth subdivision
  int32_t levels = 1;  // 2101
  int32_t mode = 1;    // 2103: boundary interpolation (0 none, 1 edges, 2 edges and corners)
  std::uint64_t memoryBudgetBytes = std::uint64_t{4} << 30;
};
SubdivideCommand subdivideSettings(const scene::Container* settings);

// 242: refines polygon object `object` in place. Point selection tags keep their indices (the
// original points keep theirs); polygon selection tags select the faces made from their polygons.
// The result size is counted before anything is allocated: a refinement past the memory budget
// fails. False with a message on failure; `object` is then unchanged.
bool subdivide(scene::Node& object, const SubdivideCommand& settings, std::string& error);

}  // namespace standin::eval
