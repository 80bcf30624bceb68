#include "tests/web/view/TestPage.h"

namespace teqo::test
{
juce::File testPageFolder()
{
    return juce::File (TEQO_WEB_TEST_PAGE_FOLDER);
}
} // namespace teqo::test
