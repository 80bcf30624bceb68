#include "account/VoiceModelRecords.h"
#include "account/WorkspaceModelDisplay.h"
#include "workspace/RecipeValues.h"

#include <benchmark/benchmark.h>

namespace
{
const char* const styles[] { "Soft", "Warm", "Bright", "Airy", "Gritty", "Breathy", "Pop", "Soul", "Rock", "Jazz", "Choir", "Rap" };

// One model as the service describes it: portrait and demo links, a description, style
// attributes, premium options with their microphones and a best range.
juce::var serviceModel (int index, int descriptionCharacters)
{
    juce::Random random (index);
    auto model = teqo::recipe::newObject();
    auto& out = *model.getDynamicObject();
    out.setProperty ("modelName", "Voice " + juce::String (index) + (index % 3 == 0 ? " - Studio" : ""));
    out.setProperty ("modelId", index);
    out.setProperty ("modelRevision", 1 + index % 4);
    out.setProperty ("cps", 2 + index % 5);

    auto metadata = teqo::recipe::newObject();
    auto& meta = *metadata.getDynamicObject();
    meta.setProperty ("image", "https://media.teqo.test/portraits/" + juce::String (index) + ".png");
    meta.setProperty ("demo", "https://media.teqo.test/demos/" + juce::String (index) + ".mp3");
    meta.setProperty ("description", juce::String::repeatedString ("a warm, clear voice ", descriptionCharacters / 20));

    juce::Array<juce::var> attributes;
    for (int i = 0; i < 3; ++i)
        attributes.add (juce::String (styles[random.nextInt (12)]) + ", " + styles[random.nextInt (12)]);
    meta.setProperty ("attributes", attributes);

    juce::Array<juce::var> options;
    juce::Array<juce::var> microphones;
    for (int i = 0; i < index % 4; ++i)
    {
        const auto option = "mic-" + juce::String (i);
        options.add (option);
        microphones.add (juce::JSON::parse (R"({"id": "m)" + juce::String (i) + R"(", "option": ")" + option
                                            + R"(", "name": "Condenser", "image": "https://media.teqo.test/m.png",
                                                 "description": "A large diaphragm condenser.", "tags": ["warm", "studio"]})"));
    }
    meta.setProperty ("premiumOpts", options);
    meta.setProperty ("microphones", microphones);
    meta.setProperty ("bestRange", juce::JSON::parse (R"({"low": 48, "high": 72})"));
    out.setProperty ("metadata", metadata);
    return model;
}

juce::var serviceList (int count, int descriptionCharacters)
{
    juce::Array<juce::var> models;
    for (int i = 0; i < count; ++i)
        models.add (serviceModel (i, descriptionCharacters));

    auto reply = teqo::recipe::newObject();
    reply.getDynamicObject()->setProperty ("models", models);
    return reply;
}

// A catalogue page built from the full list of 10,000 models with a search and two tags, as the
// message thread builds it under the display's lock when the display endpoint is missing.
void legacyDisplayPage (benchmark::State& state)
{
    teqo::BackgroundTaskOwner pool;
    teqo::WorkspaceModelDisplay display;
    const auto list = serviceList (10000, 200);
    const auto query = juce::JSON::parse (R"({"page": 2, "pageSize": 24, "search": "so", "sort": "featured", "tags": "[\"Pop\", \"Warm\"]"})");
    constexpr juce::int64 now = 1700000000000;

    // The display endpoint answers 404, and the full list becomes the source of every page.
    const teqo::WorkspaceModelDisplay::Fetcher fetcher = [&list] (const juce::String& url, const juce::String&, teqo::WorkspaceModelDisplay::Completion done)
    {
        if (url.contains ("/v2/models/display"))
            done (404, {});
        else
            done (200, list);
    };

    juce::var served;
    const auto keep = [&served] (const juce::var& page) { served = page; };

    // The first page is fetched (and cached); every other one is built from the list.
    auto firstPage = query.clone();
    firstPage.getDynamicObject()->setProperty ("page", 1);
    display.request (firstPage, {}, keep, false, fetcher, true, false, {}, now);

    for (auto _ : state)
    {
        display.request (query, {}, keep, false, fetcher, true, false, {}, now + 1);
        benchmark::DoNotOptimize (served);
    }

    if ((int) served["total"] < 24 || served["models"].size() != 24)
        state.SkipWithError ("the page was not built from the full list");
}

BENCHMARK (legacyDisplayPage)->Unit (benchmark::kMillisecond);

// The same page built from the list alone, as a display without its read list builds it: every
// model read, tagged and sorted again.
void legacyPageFromTheList (benchmark::State& state)
{
    const auto list = serviceList (10000, 200);
    const auto query = juce::JSON::parse (R"({"page": 2, "pageSize": 24, "search": "so", "sort": "featured", "tags": "[\"Pop\", \"Warm\"]"})");

    for (auto _ : state)
        benchmark::DoNotOptimize (teqo::WorkspaceModelDisplay::legacyPage (list, query, false));
}

BENCHMARK (legacyPageFromTheList)->Unit (benchmark::kMillisecond);

// The public catalogue's normalisation of a 2 MiB reply of 1024 models.
void publicModelsOfTwoMebibytes (benchmark::State& state)
{
    const auto text = juce::JSON::toString (serviceList (1024, 1500), true);
    const auto reply = juce::JSON::parse (text);

    for (auto _ : state)
        benchmark::DoNotOptimize (teqo::publicWorkspaceModels (reply, false, 1024));

    state.SetBytesProcessed (state.iterations() * (std::int64_t) text.getNumBytesAsUTF8());
    state.counters["replyMiB"] = (double) text.getNumBytesAsUTF8() / 1048576.0;
}

BENCHMARK (publicModelsOfTwoMebibytes)->Unit (benchmark::kMillisecond);
} // namespace
