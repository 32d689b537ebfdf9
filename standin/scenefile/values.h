// Parameter values in scene files (internal to the scene file part): the JSON form of each stored
// type, read with the type checked against what the description says, and written back.
//
// A parameter the description knows is written plainly: an integer, a bool, a number, [x, y, z],
// a string, a link path (or null), or the custom type's own form. A value under an id the
// description does not know (or of another type than it says) is written typed, under its numeric
// id: {"type": "int", "value": 3}. Type names: int, bool, float, vector, string, link, container,
// and each custom type's hook name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "standin/resources/resource.h"
#include "standin/scene/container.h"
#include "standin/scenefile/json.h"
#include "standin/scenefile/scenefile.h"

namespace standin::scenefile {

// Whether `v` is a typed value: an object of exactly "type" and "value".
bool isTypedValue(const Json& v);

// The numeric id a key spells ("2008", "-5"); nullopt for any other key.
std::optional<int32_t> numericKey(const std::string& key);

// Stores `v` under `id` of `params` as a value of `storedType`; `element` (may be null) adds its
// limits and cycle. False with a message (what was expected, what was found) on failure.
bool readDescribedValue(scene::Container& params, int32_t id, int32_t storedType,
                        const resources::StaticElement* element, const Json& v, const CustomTypes& types,
                        const LinkContext& links, std::string& error);

// Stores the typed value `v` under `id`. False with a message on failure.
bool readTypedValue(scene::Container& params, int32_t id, const Json& v, const CustomTypes& types,
                    const LinkContext& links, std::string& error);

// The plain JSON of `value` (a parameter the description knows with this type).
bool writeDescribedValue(const scene::Value& value, const CustomTypes& types, const LinkContext& links, Json& out,
                         std::string& error);
// The typed JSON of `value`.
bool writeTypedValue(const scene::Value& value, const CustomTypes& types, const LinkContext& links, Json& out,
                     std::string& error);

}  // namespace standin::scenefile
