#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace feltmark {

// The session's tokens, in the system keyring (the Secret Service on Linux, through
// QtKeychain) under one service name. When the keyring does not answer, the tokens of
// this run are kept in memory only and one warning line is logged; they are never
// written anywhere in the clear. Made with std::make_shared; used on the interface thread.
class TokenStore : public std::enable_shared_from_this<TokenStore> {
public:
    static constexpr const char* kDefaultService = "feltmark";

    explicit TokenStore(std::string service = kDefaultService);

    QCoro::Task<std::optional<std::string>> read(std::string key);
    QCoro::Task<> write(std::string key, std::string value);
    QCoro::Task<> remove(std::string key);

    // Whether the keyring failed this run, so that the tokens live in memory.
    bool inMemory() const { return inMemory_; }

private:
    void fallBack(const QString& reason);

    QString service_;
    bool inMemory_ = false;
    std::map<std::string, std::string> memory_;
};

}  // namespace feltmark
