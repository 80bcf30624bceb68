#include "account/CreditTransactions.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
juce::String item (const juce::String& id, const juce::String& provider, const juce::String& description, const juce::String& credits,
                   const juce::String& extra = {})
{
    return R"({"id": ")" + id + R"(", "date": "2026-02-01T10:00:00Z", "description": ")" + description + R"(", "provider": ")" + provider
           + R"(", "category": "payment", "credits": )" + credits + extra + "}";
}

juce::var page (const juce::StringArray& items, const juce::String& cursor = {})
{
    return juce::JSON::parse (R"({"status": "success", "next_cursor": ")" + cursor + R"(", "items": [)" + items.joinIntoString (",") + "]}");
}

struct ItemCase
{
    const char* name;
    juce::String item;
    bool valid;
};

class TransactionItems : public ::testing::TestWithParam<ItemCase> {};

TEST_P (TransactionItems, OneInvalidItemRejectsTheWholePage)
{
    const auto good = item ("p-0", "stripe", "Credit purchase", "100");
    const auto result = accountTransactionsPublic (page ({ good, GetParam().item }));
    EXPECT_EQ (result.isObject(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P (
    Items, TransactionItems,
    ::testing::Values (
        ItemCase { "wholeCredits", item ("p-1", "apple", "Microphone Pack credits", "12.0"), true },
        ItemCase { "fractionalCredits", item ("p-1", "apple", "Credit purchase", "12.5"), false },
        ItemCase { "creditsBeyond32Bits", item ("p-1", "apple", "Credit purchase", "3000000000"), false },
        ItemCase { "lowestCredits", item ("p-1", "teqo", "Yearly Microphone Pack", "-2147483648"), true },
        ItemCase { "creditsAsText", item ("p-1", "apple", "Credit purchase", "\"12\""), false },
        ItemCase { "otherCategory", R"({"id": "p-1", "date": "", "description": "Credit purchase", "provider": "stripe", "category": "refund", "credits": 1})", false },
        ItemCase { "otherProvider", item ("p-1", "paypal", "Credit purchase", "1"), false },
        ItemCase { "otherDescription", item ("p-1", "stripe", "Gift", "1"), false },
        ItemCase { "emptyDate", R"({"id": "p-1", "date": "", "description": "Credit purchase", "provider": "stripe", "category": "payment", "credits": 1})", true },
        ItemCase { "date41Characters", R"({"id": "p-1", "date": "2026-02-01T10:00:00.000+00:00xxxxxxxxxxxx", "description": "Credit purchase", "provider": "stripe", "category": "payment", "credits": 1})", false },
        ItemCase { "emptyId", item ("", "stripe", "Credit purchase", "1"), false },
        ItemCase { "id257Characters", item (juce::String::repeatedString ("a", 257), "stripe", "Credit purchase", "1"), false }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (TransactionPages, ConvertItemsInOrderAndCheckTheirCursorAndSize)
{
    const auto valid = accountTransactionsPublic (page ({ item ("p-1", "apple", "Credit purchase", "12.0") }, "next_A-9"));
    ASSERT_TRUE (valid.isObject());
    EXPECT_EQ (juce::JSON::toString (valid, true),
               R"({"items": [{"id": "p-1", "date": "2026-02-01T10:00:00Z", "description": "Credit purchase", "provider": "apple", "category": "payment", "credits": 12}], "nextCursor": "next_A-9"})");

    juce::StringArray twenty, twentyOne;
    for (int i = 0; i < 21; ++i)
        (i < 20 ? twenty : twentyOne).add (item ("p-" + juce::String (i), "stripe", "Credit purchase", "1"));
    twentyOne.addArray (twenty);

    EXPECT_TRUE (accountTransactionsPublic (page (twenty)).isObject());
    EXPECT_FALSE (accountTransactionsPublic (page (twentyOne)).isObject());
    EXPECT_FALSE (accountTransactionsPublic (page ({}, "a+b")).isObject());
    EXPECT_FALSE (accountTransactionsPublic (juce::JSON::parse (R"({"status": "failed", "items": []})")).isObject());
}

TEST (TransactionCursors, AreShortTextsOfTheCursorAlphabet)
{
    EXPECT_TRUE (validTransactionsCursor (""));
    EXPECT_TRUE (validTransactionsCursor (juce::String::repeatedString ("a", 2048)));
    EXPECT_FALSE (validTransactionsCursor (juce::String::repeatedString ("a", 2049)));
    EXPECT_FALSE (validTransactionsCursor ("abc+"));
    EXPECT_FALSE (validTransactionsCursor ("abc="));
}

class CreditReceiptWatch : public ::testing::Test
{
protected:
    CreditReceiptWatch() { watch.watching = true; }

    bool accept (const juce::StringArray& items, bool announce = true)
    {
        return watch.accept (page (items), announce, [this] { return "key-" + juce::String (++keys); });
    }

    WorkspaceCreditReceipts watch;
    int keys = 0;
};

TEST_F (CreditReceiptWatch, ABaselineMakesNoReceiptAndNewPaymentsMakeOne)
{
    ASSERT_TRUE (accept ({ item ("old-1", "stripe", "Credit purchase", "100"), item ("old-2", "apple", "Credit purchase", "50") }));
    EXPECT_TRUE (watch.receipt.isVoid());
    EXPECT_EQ (watch.seenIds.size(), 2);

    ASSERT_TRUE (accept ({ item ("new-1", "apple", "Credit purchase", "300"), item ("new-2", "stripe", "Credit purchase", "200"),
                           item ("new-3", "apple", "Microphone Pack credits", "0"), item ("old-1", "stripe", "Credit purchase", "100") }));
    EXPECT_EQ (juce::JSON::toString (watch.receipt, true), R"({"key": "key-1", "credits": 500, "appleCredits": 300})");

    // Nothing positive is new: the receipt stays.
    ASSERT_TRUE (accept ({ item ("new-4", "stripe", "Credit purchase", "-5") }));
    EXPECT_EQ (watch.receipt["key"].toString(), "key-1");
}

TEST_F (CreditReceiptWatch, KeepsTheNewest128IdsAndRefusesBadPagesAndAnUnwatchedReply)
{
    for (int batch = 0; batch < 7; ++batch)
    {
        juce::StringArray items;
        for (int i = 0; i < 20 && batch * 20 + i < 129; ++i)
            items.add (item ("id-" + juce::String (batch * 20 + i), "stripe", "Credit purchase", "1"));
        ASSERT_TRUE (accept (items, false));
    }

    EXPECT_EQ (watch.seenIds.size(), 128);
    EXPECT_FALSE (watch.seenIds.contains ("id-0"));
    EXPECT_TRUE (watch.seenIds.contains ("id-128"));

    EXPECT_FALSE (watch.accept (juce::JSON::parse (R"({"status": "success", "items": [{"id": 1}]})"), true, nullptr));
    watch.watching = false;
    EXPECT_FALSE (accept ({ item ("id-200", "stripe", "Credit purchase", "1") }));
    EXPECT_FALSE (watch.seenIds.contains ("id-200"));
}
} // namespace
} // namespace teqo
