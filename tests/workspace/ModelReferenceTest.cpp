#include "workspace/ModelReference.h"

#include "tests/workspace/RecipeTestSupport.h"

namespace teqo
{
namespace
{
using test::json;
using test::with;
using test::without;

TEST (ModelReference, NormalisesTheReference)
{
    const auto base = json (R"({"id": 42, "revision": 3})");
    constexpr auto microphone = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

    test::expectNormalises (modelReference, {
        { "id and revision", base, R"({"id": 42, "revision": 3})" },
        { "microphone kept last, input order shuffled",
          json (R"({"microphone_id": "7c9e6679-7425-40de-944b-e07fc1f90ae7", "extra": 1, "revision": 3, "id": 42})"),
          R"({"id": 42, "revision": 3, "microphone_id": "7c9e6679-7425-40de-944b-e07fc1f90ae7"})" },

        { "id 0", with (base, "id", 0), R"({"id": 0, "revision": 3})" },
        { "largest id", with (base, "id", 2147483647), R"({"id": 2147483647, "revision": 3})" },
        { "id beyond 32 bits", with (base, "id", (juce::int64) 2147483648LL), "absent" },
        { "negative id", with (base, "id", -1), "absent" },
        { "id written as 5.0", with (base, "id", 5.0), "absent" },
        { "id as text", with (base, "id", "5"), "absent" },
        { "id missing", without (base, "id"), "absent" },

        { "revision 0", with (base, "revision", 0), "absent" },
        { "revision 2^53 - 1", with (base, "revision", (juce::int64) 9007199254740991LL), R"({"id": 42, "revision": 9007199254740991})" },
        { "revision 2^53", with (base, "revision", (juce::int64) 9007199254740992LL), "absent" },
        { "revision written as 2.0", with (base, "revision", 2.0), "absent" },
        { "revision missing", without (base, "revision"), "absent" },

        { "microphone id of 35 characters", with (base, "microphone_id", juce::String (microphone).dropLastCharacters (1)), "absent" },
        { "microphone id as number", with (base, "microphone_id", 7), "absent" },
        { "null microphone id", with (base, "microphone_id", "00000000-0000-0000-0000-000000000000"), "absent" },

        { "absent input", juce::var(), "absent" },
        { "array input", json ("[42, 3]"), "absent" },
    });
}
} // namespace
} // namespace teqo
