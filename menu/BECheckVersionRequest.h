#pragma once
// The one request object that fetches the version file from the web host. A screen
// gives it three callbacks (start, finish with the body, error) and runs checkUpdate on
// a thread of its own; the callbacks run on that thread. Each configuration replaces
// the stored one. A check calls the callbacks it started with, all three from one
// configuration: a screen that starts while another's check runs must not take over
// that check's outcome and leave the other waiting.
#include "platform/foundation/Bytes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class BECheckVersionRequest {
public:
    using StartBlock = std::function<void()>;
    using FinishBlock = std::function<void(const Bytes& body)>;
    using ErrorBlock = std::function<void(const std::optional<std::string>& error)>;
    static constexpr double kTimeoutSeconds = 3;

    struct Blocks {
        StartBlock start;
        FinishBlock finish;
        ErrorBlock error;
    };

    // One per environment (a test's fresh environment gets a fresh one).
    static std::shared_ptr<BECheckVersionRequest> instance();
    BECheckVersionRequest(const BECheckVersionRequest&) = delete;
    BECheckVersionRequest& operator=(const BECheckVersionRequest&) = delete;

    void configWithStartBlock(StartBlock start, FinishBlock finish, ErrorBlock error);
    // startBlock, then updateVersinRequest, on the calling thread, with the callbacks
    // stored when it is called.
    void checkUpdate();
    // The same with the callbacks of one screen's check, whatever is stored meanwhile.
    void checkUpdate(const Blocks& blocks);
    // Fetches the version file (3-second time-out, at most VersionFile::kMaxBodyBytes) and
    // calls exactly one of finishBlock (status 200, no error) and errorBlock.
    void updateVersinRequest();
    void updateVersinRequest(const Blocks& blocks);
    // The callbacks stored now.
    Blocks blocks() const;

    StartBlock startBlock() const;
    void setStartBlock(StartBlock b);
    FinishBlock finishBlock() const;
    void setFinishBlock(FinishBlock b);
    ErrorBlock errorBlock() const;
    void setErrorBlock(ErrorBlock b);

private:
    BECheckVersionRequest() = default;
    // The callbacks are set on the main thread and read on the request's thread.
    mutable std::mutex m_mutex;
    StartBlock m_startBlock;
    FinishBlock m_finishBlock;
    ErrorBlock m_errorBlock;
};
