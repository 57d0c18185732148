#pragma once
// The one request object that fetches the version file from the web host. A screen
// gives it three callbacks (start, finish with the body, error) and runs checkUpdate on
// a thread of its own; the callbacks run on that thread. Each configuration replaces
// the previous one, so the screen that started last hears the outcome.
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

    // One per environment (a test's fresh environment gets a fresh one).
    static std::shared_ptr<BECheckVersionRequest> instance();
    BECheckVersionRequest(const BECheckVersionRequest&) = delete;
    BECheckVersionRequest& operator=(const BECheckVersionRequest&) = delete;

    void configWithStartBlock(StartBlock start, FinishBlock finish, ErrorBlock error);
    // startBlock, then updateVersinRequest, on the calling thread.
    void checkUpdate();
    // Fetches the version file (3-second time-out) and calls exactly one of finishBlock
    // (status 200, no error) and errorBlock.
    void updateVersinRequest();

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
