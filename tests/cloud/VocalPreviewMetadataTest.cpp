#include "cloud/VocalPreviewMetadata.h"

#include "tests/workspace/RecipeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace teqo
{
namespace
{
using test::json;

constexpr auto modelReferenceMember = R"("modelReference": {"id": 42, "revision": 3})";
constexpr auto previewCloneMember = R"("clone": {"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "My voice", "duration": 7.5}, "rateRevision": 4)";

// A selection of the voice "Alto" with the given top-level keys and "settings" keys.
juce::var selection (const std::string& keys, const std::string& settings = "")
{
    const auto text = R"({"voice": "Alto", "microphone": "", )" + keys + R"(, "settings": {)" + settings + "}}";
    return json (text.c_str());
}

struct PreviewMetadataCase
{
    std::string name;
    juce::var selection;
    std::string expected; // one-line JSON of the result, or "absent" for void
};

TEST (VocalPreviewMetadata, BuildsTheVoiceShapeOrRefusesTheSelection)
{
    const std::string voice = std::string (modelReferenceMember) + R"(, "transpose": -3)";
    const std::string conversion = R"({"type": "voice_conversion", "voice": "Alto", "microphone": null, "transpose": -3, "threshold_db": -50.0})";
    const std::string context = R"("client_context": {"model_reference": {"id": 42, "revision": 3}})";

    const std::vector<PreviewMetadataCase> cases {
        { "a plain voice: one conversion, no microphone is null", selection (voice),
          R"({"operations": [)" + conversion + "], " + context + "}" },
        { "a named microphone passes", selection (std::string (modelReferenceMember) + R"(, "transpose": 0, "microphone": "C414")"),
          R"({"operations": [{"type": "voice_conversion", "voice": "Alto", "microphone": "C414", "transpose": 0, "threshold_db": -50.0}], )" + context + "}" },
        { "harmony Bb min -7 comes before the conversion",
          selection (voice, R"("harmony": {"enabled": true, "key": "Bb", "scale": "min", "degree": -7})"),
          R"({"operations": [{"type": "harmony", "scale": "Bbmin", "interval": -7}, )" + conversion + "], " + context + "}" },
        { "clean-up comes before the conversion", selection (voice, R"("cleanup": {"breath_reduction_db": 12})"),
          R"({"operations": [{"type": "cleanup", "settings": {"breath_reduction_db": 12, "deess_db": 0, "breath_detector": "heuristic"}}, )"
              + conversion + "], " + context + "}" },
        { "clean-up together with harmony",
          selection (voice, R"("cleanup": {"breath_reduction_db": 12}, "harmony": {"enabled": true, "key": "C", "scale": "maj", "degree": 3})"),
          "absent" },
        { "harmony key H", selection (voice, R"("harmony": {"enabled": true, "key": "H", "scale": "maj", "degree": 3})"), "absent" },
        { "harmony key C#x", selection (voice, R"("harmony": {"enabled": true, "key": "C#x", "scale": "maj", "degree": 3})"), "absent" },
        { "harmony scale dorian", selection (voice, R"("harmony": {"enabled": true, "key": "C", "scale": "dor", "degree": 3})"), "absent" },
        { "harmony degree 25", selection (voice, R"("harmony": {"enabled": true, "key": "C", "scale": "maj", "degree": 25})"), "absent" },
        { "transpose 13 without a clone", selection (std::string (modelReferenceMember) + R"(, "transpose": 13)"), "absent" },
        { "transpose 2.5", selection (std::string (modelReferenceMember) + R"(, "transpose": 2.5)"), "absent" },
        { "transpose as text", selection (std::string (modelReferenceMember) + R"(, "transpose": "2")"), "absent" },
        { "no model reference and no recipe", selection (R"("transpose": 0)"), "absent" },
        { "a high quality", selection (voice, R"("quality": "hq")"), "absent" },
        { "source clean-up on", selection (voice, R"("sourceCleanup": {"denoise": true, "dereverb": false})"), "absent" },
        { "a microphone of 129 characters",
          selection (voice + R"(, "microphone": ")" + std::string (129, 'm') + "\""), "absent" },
        { "a voice of 513 characters",
          json ((R"({"voice": ")" + std::string (513, 'v') + R"(", )" + voice + "}").c_str()), "absent" },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (test::text (vocalPreviewMetadata (row.selection)), row.expected == "absent" ? row.expected : test::text (json (row.expected.c_str())));
    }
}

TEST (VocalPreviewMetadata, ARecipeSelectionGivesTheJobsOperationsWithoutTiming)
{
    const auto withClone = vocalPreviewMetadata (selection (R"("transpose": 13)", previewCloneMember));
    ASSERT_TRUE (withClone.isObject()) << "a clone allows up to 24 semitones";
    EXPECT_TRUE (withClone["operations"].isArray());
    EXPECT_EQ (withClone["operations"][0]["type"].toString(), "clone");
    EXPECT_EQ ((int) withClone["operations"][0]["transpose"], 13);
    EXPECT_FALSE (withClone.getDynamicObject()->hasProperty ("timing"));

    EXPECT_TRUE (vocalPreviewMetadata (selection (R"("transpose": 25)", previewCloneMember)).isVoid());
}
} // namespace
} // namespace teqo
