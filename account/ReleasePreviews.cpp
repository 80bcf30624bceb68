// The check of release-preview replies builds without the GUI modules, so that the fuzz core
// runs it.

#include "account/ReleasePreviews.h"

#include "account/VoiceModelRecords.h"
#include "service/ServiceConfig.h"
#include "workspace/RecipeValues.h"
#include "workspace/WorkspaceJson.h"

namespace teqo
{
namespace
{
constexpr const char* previewsPath = "/user/previews";
constexpr const char* accessFlags[] { "discover", "dirovi_zoda", "voices", "show_previews" };
} // namespace

void requestReleasePreviews (const juce::String& accessToken, const juce::var& showPreviews,
                             WorkspaceModelDisplay::PageCallback onReply, WorkspaceModelDisplay::Fetcher fetcher)
{
    jassert (onReply != nullptr);

    if (accessToken.isEmpty() || ! (showPreviews.isVoid() || showPreviews.isBool()))
    {
        onReply ({});
        return;
    }

    auto body = workspaceJson::object ({ { "access_token", accessToken } });
    if (showPreviews.isBool())
        body.getDynamicObject()->setProperty ("show_previews", showPreviews);

    if (fetcher == nullptr)
        fetcher = WorkspaceModelDisplay::fetchHttp;

    fetcher (serviceApiUrl (previewsPath), recipe::jsonText (body), [onReply = std::move (onReply)] (int status, const juce::var& reply)
    {
        onReply (releasePreviewResult (status, reply));
    });
}

juce::var releasePreviewResult (int status, const juce::var& reply)
{
    const auto replyAccess = reply["access"];

    if (status != 200 || catalogueValue::text (reply["status"]) != "success" || replyAccess.getDynamicObject() == nullptr)
        return {};

    auto access = recipe::newObject();

    for (const auto* flag : accessFlags)
    {
        const auto value = replyAccess[flag];

        if (! value.isBool())
            return {};

        access.getDynamicObject()->setProperty (flag, value);
    }

    const auto shown = recipe::isTrue (access["show_previews"]);
    const auto discover = shown && recipe::isTrue (access["discover"]);
    const auto diroviZoda = shown && recipe::isTrue (access["dirovi_zoda"]);
    const auto replyDocuments = reply["documents"];

    auto result = workspaceJson::object ({ { "access", access } });
    auto documents = recipe::newObject();

    if (const auto document = replyDocuments["discover"]; discover && document.getDynamicObject() != nullptr)
        documents.getDynamicObject()->setProperty ("discover", document);

    if (const auto document = replyDocuments["dirovi-zoda"]; diroviZoda && document.getDynamicObject() != nullptr)
        documents.getDynamicObject()->setProperty ("dirovi-zoda", document);

    if (const auto features = reply["features"]; discover && features.isArray())
        result.getDynamicObject()->setProperty ("features", features);

    result.getDynamicObject()->setProperty ("documents", documents);
    return result;
}
} // namespace teqo
