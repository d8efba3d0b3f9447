/*
 * Turns a secret into stored text and back. The protected bytes become kMark followed by their
 * Base64, and unprotect returns any text lacking that mark as it stands. On Windows the bytes come
 * from windows_data_protection, with the caller's context as its entropy. Elsewhere they are
 * AES-256-GCM output under a 32-byte key from a per-user key file, laid out as nonce, cipher text
 * and tag, with the context bound in as associated data. The key is loaded on each call and wiped
 * when the call ends; only protect may create the key file, and every failure yields no value.
 */
#include "platform/secret_protection.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#ifdef _WIN32
#include "platform/windows_data_protection.h"
#else
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace {

const QString kMark = QStringLiteral("ovp1:");

// Stored form to protected bytes; none when the Base64 after the mark is not clean.
std::optional<QByteArray> storedBytes(const QString& stored) {
    // Skips the mark without checking it, so callers test isProtectedForm first; any character
    // outside the Base64 alphabet fails the whole decode.
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kMark.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QString storedText(const QByteArray& bytes) {
    // Example: 3 bytes give 4 Base64 characters, so the stored text is 9 characters long with the
    // mark.
    return kMark + QString::fromLatin1(bytes.toBase64());
}

#ifndef _WIN32

constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

// Binds the cipher text to this format, so a blob of another kind never decrypts as ours,
// and to the caller's context when there is one.
QByteArray associatedData(const QString& context) {
    QByteArray data("ovp1");
    // The zero byte keeps an empty context apart from every other: no context gives the four bytes
    // ovp1, while context db gives ovp1, a zero byte, then db. A secret decrypts only under the
    // context it was protected with.
    if (!context.isEmpty())
        data += '\0' + context.toUtf8();
    return data;
}

// Wipes the key from memory when it goes out of scope.
struct Key {
    unsigned char bytes[kKeySize] = {};
    ~Key() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

// Only a regular file of the current user that nobody else may read or write holds a key we
// trust; anything else (a link, a folder, a file others could have read or replaced) is
// treated as no key at all.
bool trustedKeyFile(int fd) {
    struct stat info {};
    // Exactly 0600 after masking: 0640, 0400 or an extra sticky bit each refuse the file, as does
    // an owner other than the effective user.
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 07777) == 0600;
}

bool readKey(const QByteArray& path, Key& key) {
    // O_NOFOLLOW makes a link at the path fail to open. O_NONBLOCK keeps a FIFO there from
    // blocking the open, and fstat then rejects it as not regular.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    if (!trustedKeyFile(fd)) {
        ::close(fd);
        return false;
    }
    // One byte larger than the key, so a file longer than 32 bytes reads 33 and is refused rather
    // than cut short.
    unsigned char buffer[kKeySize + 1];
    ssize_t total = 0;
    ssize_t n = 0;
    // Stops at end of file, on a read error or when the buffer is full; a 20-byte file leaves
    // total at 20 and fails the check below.
    while (total < static_cast<ssize_t>(sizeof buffer) &&
           (n = ::read(fd, buffer + total, sizeof buffer - static_cast<size_t>(total))) > 0) {
        total += n;
    }
    ::close(fd);
    const bool whole = total == kKeySize;
    if (whole)
        std::copy(buffer, buffer + kKeySize, key.bytes);
    OPENSSL_cleanse(buffer, sizeof buffer);
    return whole;  // a damaged key file is left as it is; what it protected stays unreadable
}

// Writes a new key to a private temporary file and links it into place, so the key file
// appears whole or not at all, and a key made at the same moment by another process wins
// without being overwritten.
bool createKey(const QString& keyFilePath, Key& key) {
    const QString folder = QFileInfo(keyFilePath).absolutePath();
    // Creates the folder's parent chain with default permissions. The folder itself is made next
    // with 0700, and one that already exists is used as it is.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return false;

    if (RAND_bytes(key.bytes, kKeySize) != 1)
        return false;
    // mkstemp replaces the six X characters in place, which is why this is a writable copy.
    QByteArray temporary = QFile::encodeName(keyFilePath) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());  // O_EXCL, mode 0600
    if (fd < 0)
        return false;
    bool written =
        ::fchmod(fd, 0600) == 0 && ::write(fd, key.bytes, kKeySize) == kKeySize && ::fsync(fd) == 0;
    // close runs even when writing failed, so the descriptor is not kept open.
    written = ::close(fd) == 0 && written;
    const bool linked =
        written && ::link(temporary.constData(), QFile::encodeName(keyFilePath).constData()) == 0;
    // errno is read here, before unlink can change it; EEXIST means another process linked its key
    // first.
    const bool lostRace = written && !linked && errno == EEXIST;
    ::unlink(temporary.constData());
    if (linked)
        return true;
    // On a lost race the other process's key is read and used, under the same ownership and mode
    // checks.
    return lostRace && readKey(QFile::encodeName(keyFilePath), key);
}

bool loadKey(const QString& keyFilePath, bool createWhenMissing, Key& key) {
    // An empty path, as defaultKeyFilePath gives without a home folder, means no key.
    if (keyFilePath.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(keyFilePath);
    if (readKey(path, key))
        return true;
    // Whatever is in the way (a refused or damaged key, even a dangling link) stays as it is.
    struct stat info {};
    // lstat does not follow links, so only a path with nothing at all on it, not even a dangling
    // link, leads to a new key. unprotect passes false and never creates one.
    if (!createWhenMissing || ::lstat(path.constData(), &info) == 0 || errno != ENOENT)
        return false;
    return createKey(keyFilePath, key);
}

struct CipherContext {
    // Null when allocation fails; encrypt and decrypt test the handle before any other step.
    EVP_CIPHER_CTX* handle = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(handle); }
};

std::optional<QByteArray> encrypt(const Key& key, const QByteArray& plain, const QByteArray& associated) {
    // Example: a 5-byte secret gives 12 + 5 + 16 = 33 bytes, which is 44 Base64 characters and 49
    // stored characters with the mark.
    QByteArray blob(kNonceSize + plain.size() + kTagSize, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
    auto* cipher = nonce + kNonceSize;
    // A fresh random nonce on each call, so the same secret protects to different bytes every
    // time.
    if (RAND_bytes(nonce, kNonceSize) != 1)
        return std::nullopt;

    CipherContext context;
    int length = 0;
    int finalLength = 0;
    // The cipher is chosen first, then the nonce length is set, and only then are key and nonce
    // given. The update with a null output feeds the associated data. GCM cipher text is as long
    // as the plain text, so the tag lands at cipher + plain.size().
    const bool ok =
        context.handle &&
        EVP_EncryptInit_ex(context.handle, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.handle, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(context.handle, nullptr, nullptr, key.bytes, nonce) == 1 &&
        EVP_EncryptUpdate(context.handle, nullptr, &length,
                          reinterpret_cast<const unsigned char*>(associated.constData()),
                          static_cast<int>(associated.size())) == 1 &&
        EVP_EncryptUpdate(context.handle, cipher, &length,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.handle, cipher + length, &finalLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.handle, EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + plain.size()) == 1;
    // Any failed step, including a missing handle, gives no value rather than a partial blob.
    if (!ok)
        return std::nullopt;
    return blob;
}

std::optional<QByteArray> decrypt(const Key& key, const QByteArray& blob, const QByteArray& associated) {
    // Anything shorter than nonce plus tag is refused; exactly 28 bytes decrypts to an empty
    // secret.
    if (blob.size() < kNonceSize + kTagSize)
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.constData());
    const auto* cipher = nonce + kNonceSize;
    const int cipherLength = static_cast<int>(blob.size()) - kNonceSize - kTagSize;
    // The tag is the last 16 bytes; the bytes between nonce and tag are the cipher text.
    QByteArray tag = blob.right(kTagSize);
    QByteArray plain(cipherLength, Qt::Uninitialized);

    CipherContext context;
    int length = 0;
    int finalLength = 0;
    // The expected tag is set before the final step, which checks it; a wrong key, another context
    // or any changed byte fails there.
    const bool ok =
        context.handle &&
        EVP_DecryptInit_ex(context.handle, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.handle, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(context.handle, nullptr, nullptr, key.bytes, nonce) == 1 &&
        EVP_DecryptUpdate(context.handle, nullptr, &length,
                          reinterpret_cast<const unsigned char*>(associated.constData()),
                          static_cast<int>(associated.size())) == 1 &&
        EVP_DecryptUpdate(context.handle, reinterpret_cast<unsigned char*>(plain.data()), &length, cipher,
                          cipherLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.handle, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.handle, reinterpret_cast<unsigned char*>(plain.data()) + length,
                            &finalLength) == 1;
    if (!ok) {
        // The buffer may already hold decrypted bytes that failed the tag check, so it is wiped
        // before being dropped.
        OPENSSL_cleanse(plain.data(), static_cast<size_t>(plain.size()));
        return std::nullopt;
    }
    return plain;
}

QString defaultKeyFilePath() {
    // Example: with XDG_CONFIG_HOME unset and home /home/u, the key lives at
    // /home/u/.config/ovrin-pradelso/secret.key.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative path here.
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        const QString home = QDir::homePath();
        // Without a home folder the path is empty and loadKey refuses it, so protect and unprotect
        // both give no value.
        if (home.isEmpty())
            return {};
        base = home + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/ovrin-pradelso/secret.key");
}

#endif

}  // namespace

bool SecretProtector::isProtectedForm(const QString& stored) {
    // Only the prefix is checked: a value with the mark but damaged Base64 counts as protected,
    // and then fails in unprotect.
    return stored.startsWith(kMark);
}

#ifdef _WIN32

const SecretProtector& SecretProtector::forCurrentUser() {
    // One shared instance, built on first use.
    static const SecretProtector protector;
    return protector;
}

std::optional<QString> SecretProtector::protect(const QString& secret, const QString& context) const {
    QByteArray plain = secret.toUtf8();
    // The context's UTF-8 serves as the entropy, so unprotect must pass the same context.
    const QByteArray entropy = context.toUtf8();
    const auto blob = windows_data_protection::protect(std::string_view(plain.constData(), plain.size()),
                                                       std::string_view(entropy.constData(), entropy.size()));
    // The UTF-8 copy of the secret is wiped whether or not protection succeeded.
    windows_data_protection::wipeBytes(plain.data(), static_cast<size_t>(plain.size()));
    if (!blob)
        return std::nullopt;
    return storedText(
        QByteArray(reinterpret_cast<const char*>(blob->data()), static_cast<qsizetype>(blob->size())));
}

std::optional<QString> SecretProtector::unprotect(const QString& stored, const QString& context) const {
    // Text without the mark comes back unchanged: abc is returned as abc.
    if (!isProtectedForm(stored))
        return stored;
    auto blob = storedBytes(stored);
    // A value that is only the mark, or whose Base64 is damaged, is refused before the system
    // call.
    if (!blob || blob->isEmpty())
        return std::nullopt;
    const QByteArray entropy = context.toUtf8();
    auto plain = windows_data_protection::unprotect(std::string_view(blob->constData(), blob->size()),
                                                    std::string_view(entropy.constData(), entropy.size()));
    if (!plain)
        return std::nullopt;
    const QString secret = QString::fromUtf8(reinterpret_cast<const char*>(plain->data()),
                                             static_cast<qsizetype>(plain->size()));
    // The decrypted bytes are wiped once the QString has been built from them.
    windows_data_protection::wipeBytes(plain->data(), plain->size());
    return secret;
}

#else

const SecretProtector& SecretProtector::forCurrentUser() {
    // The key path is fixed on the first call; later changes to the environment do not move it.
    static const SecretProtector protector(defaultKeyFilePath());
    return protector;
}

SecretProtector::SecretProtector(QString keyFilePath) : m_keyFilePath(std::move(keyFilePath)) {}

std::optional<QString> SecretProtector::protect(const QString& secret, const QString& context) const {
    Key key;
    // Passing true lets protect create the key file when nothing exists at its path.
    if (!loadKey(m_keyFilePath, true, key))
        return std::nullopt;
    QByteArray plain = secret.toUtf8();
    auto blob = encrypt(key, plain, associatedData(context));
    // The UTF-8 copy is wiped whether or not encryption succeeded.
    OPENSSL_cleanse(plain.data(), static_cast<size_t>(plain.size()));
    if (!blob)
        return std::nullopt;
    return storedText(*blob);
}

std::optional<QString> SecretProtector::unprotect(const QString& stored, const QString& context) const {
    if (!isProtectedForm(stored))
        return stored;
    auto blob = storedBytes(stored);
    // Damaged Base64 fails before any key is read.
    if (!blob)
        return std::nullopt;
    Key key;
    // Passing false means a missing key file is not created here, so the value just fails to
    // unprotect.
    if (!loadKey(m_keyFilePath, false, key))
        return std::nullopt;
    auto plain = decrypt(key, *blob, associatedData(context));
    if (!plain)
        return std::nullopt;
    const QString secret = QString::fromUtf8(*plain);
    // The decrypted bytes are wiped once the QString has been built from them.
    OPENSSL_cleanse(plain->data(), static_cast<size_t>(plain->size()));
    return secret;
}

#endif
