#include "service/ServiceTrustStore.h"
#include "tests/support/FakeService.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
int certificateCount (X509_STORE* store)
{
    return sk_X509_OBJECT_num (X509_STORE_get0_objects (store));
}

TEST (ServiceTrustStoreTest, ExtraAuthorityAddsToTheSystemStore)
{
    const test::FakeService service;
    const auto system = buildServiceTrustStore ({});
    const auto withExtra = buildServiceTrustStore (service.caFile().getFullPathName());
    const auto unreadable = buildServiceTrustStore ("/nonexistent/ca.pem");

    ASSERT_NE (system, nullptr);
    ASSERT_NE (withExtra, nullptr);
    ASSERT_NE (unreadable, nullptr);
    EXPECT_EQ (certificateCount (withExtra.get()), certificateCount (system.get()) + 1);
    EXPECT_EQ (certificateCount (unreadable.get()), certificateCount (system.get()));
}
} // namespace
} // namespace teqo
