// A choice: a name node that is a button of the select statement. Its six
// parameters are the fade durations of the button's state transitions in ms
// (-1 = the default of that transition).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orv {

using ChoiceParams = std::array<int32_t, 6>;

// Creates (or replaces) the choice node at path: a name node with isChoice set
// and the six parameters. Takes the scene lock. 1/0.
int CreateChoiceNode(std::string_view path, int32_t ownerKey, std::string_view scope, std::string_view commandText,
                     const ChoiceParams& params);

}  // namespace orv
