/*
 * Stores, finds and clears text secrets through libsecret's synchronous calls, which block the
 * calling thread until the service has replied. The three functions share one schema and pass id
 * as the only attribute, so a secret is found again only by the exact string it was stored under.
 */
#include "platform/UserKeyring.h"

#include <libsecret/secret.h>

namespace platform {

namespace {

// The attribute "id" names the secret: for the users' sealing key, the path of its key file,
// so that two data folders keep two keys.
const SecretSchema* Schema()
{
    static const SecretSchema schema = {
        "org.tavelo.Secret",
        SECRET_SCHEMA_NONE,
        {{"id", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

} // namespace

EKeyring KeyringLookup(const std::string& id, std::string* secret)
{
    secret->clear();
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "id", id.c_str(), nullptr);
    // Tested before the result, because a null result without an error means only that nothing
    // matched.
    if (error) {
        g_error_free(error);
        return EKeyring::NoService;
    }
    if (!found)
        return EKeyring::Missing;
    // Copied first, as the library's buffer is gone after the free.
    secret->assign(found);
    secret_password_free(found);
    return EKeyring::Found;
}

bool KeyringStore(const std::string& id, const std::string& label, const std::string& secret)
{
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                       secret.c_str(), nullptr, &error, "id", id.c_str(), nullptr);
    if (error)
        g_error_free(error);
    // g_error_free does not reset the pointer, so it still tells that there was an error; it is
    // only compared, not followed.
    return stored && !error;
}

bool KeyringRemove(const std::string& id)
{
    GError* error = nullptr;
    secret_password_clear_sync(Schema(), nullptr, &error, "id", id.c_str(), nullptr);
    // Only an error counts as failure, so removing an id that is not there gives true.
    if (error) {
        g_error_free(error);
        return false;
    }
    return true;
}

} // namespace platform
