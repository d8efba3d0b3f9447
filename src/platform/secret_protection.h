#pragma once

#include <QString>
#include <optional>

// Protects secrets kept on disk (the saved bearer token, the legacy system's passwords) for
// the current operating-system user. Windows: DPAPI in the current user's scope. Elsewhere:
// AES-256-GCM under a random 32-byte key kept in a 0600 file in the user's configuration
// folder, outside the data folder, created the first time it is needed.
//
// The stored text is "ovp1:" followed by the Base64 of the protected bytes, so that it can
// be told from a plain value. Secrets never reach a log or an error detail from here.
//
// A secret may be bound to a context (the server address a token was issued by): the context
// is authenticated with it (AES-GCM associated data; DPAPI's optional entropy), so the secret
// comes back only under the same context.
class SecretProtector {
public:
    // The protector of the current user: on Linux the key lives in
    // $XDG_CONFIG_HOME/ovrin-pradelso/secret.key, else ~/.config/ovrin-pradelso/secret.key.
    static const SecretProtector& forCurrentUser();

#ifndef _WIN32
    // A protector whose key lives in the given file (created when missing). A key file that
    // is not a regular file of the current user with mode 0600 is refused: it is treated as
    // absent and never overwritten, so nothing can be protected or unprotected with it.
    explicit SecretProtector(QString keyFilePath);
    const QString& keyFilePath() const {
        return m_keyFilePath;
    }
#endif

    // The stored form of `secret`, bound to `context` when it is not empty, or none when the
    // protection is unavailable (for instance the key file cannot be created or is refused).
    // Callers then store nothing rather than the secret.
    std::optional<QString> protect(const QString& secret, const QString& context = {}) const;

    // A text in the stored form gives the secret, or none when it cannot be unprotected (it
    // was protected for another user, key or context, or it was damaged). Any other text, the
    // empty one included, is not a protected value and comes back unchanged.
    std::optional<QString> unprotect(const QString& stored, const QString& context = {}) const;

    static bool isProtectedForm(const QString& stored);

private:
#ifdef _WIN32
    SecretProtector() = default;
#else
    QString m_keyFilePath;
#endif
};
