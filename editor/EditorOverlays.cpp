#include "editor/EditorOverlays.h"

namespace teqo
{
namespace
{
class AbsentDrawer final : public EditorDrawer
{
public:
    AbsentDrawer() { setInterceptsMouseClicks (false, false); }

    juce::var presentation() const override
    {
        if (kept.getDynamicObject() != nullptr && ! kept.isArray())
            return kept;

        auto object = juce::var (new juce::DynamicObject());
        object.getDynamicObject()->setProperty ("open", false);
        object.getDynamicObject()->setProperty ("page", "menu");
        object.getDynamicObject()->setProperty ("scroll", 0);
        object.getDynamicObject()->setProperty ("utility", juce::String());
        object.getDynamicObject()->setProperty ("plans", juce::String());
        return object;
    }

    // Nothing can be shown, but what an earlier drawer left goes on to the next editor unchanged.
    void restorePresentation (const juce::var& presentation) override { kept = presentation; }
    void setOpen (bool, bool) override {}
    void showAudioSettings() override {}
    bool isOpen() const override { return false; }
    void updateBounds() override {}
    void attachToEditor (juce::Component&) override {}

private:
    juce::var kept;
};

class AbsentTransition final : public EditorTimelineTransition
{
public:
    AbsentTransition() { setInterceptsMouseClicks (false, false); }

    bool capture (juce::Rectangle<int>) override { return false; }
    void dismiss() override {}
    bool holdsSnapshot() const override { return false; }
    void setSnapshotAlpha (int) override {}
    void attachToEditor (juce::Component&) override {}
};
} // namespace

EditorOverlaySet EditorOverlaySet::absent()
{
    return { std::make_unique<EditorTourHighlight>(), std::make_unique<AbsentTransition>(),
             std::make_unique<AbsentDrawer>() };
}
} // namespace teqo
