// A stand-in IPConfiguration library for the Apple80211 manager's tests: scans answer
// the lists queued with FakeApple80211QueueScan, in order; joins are recorded; opens
// fail with the status given to FakeApple80211SetOpenStatus. Built
// twice, once without Apple80211Associate, to show a library that lacks a function.
#include <deque>
#include <string>

namespace {

struct State {
    std::deque<std::string> scans;
    std::string current;
    std::string lastAssociate;
    std::string boundTo;
    int opened = 0;
    int closed = 0;
    int openStatus = 0;
};

State& state()
{
    static State s;
    return s;
}

} // namespace

extern "C" {

void FakeApple80211Reset()
{
    state().scans.clear();
    state().openStatus = 0;
}
// The status the next opens answer; a failed open leaves the handle untouched.
void FakeApple80211SetOpenStatus(int status) { state().openStatus = status; }
void FakeApple80211QueueScan(const char* list) { state().scans.push_back(list ? list : ""); }
const char* FakeApple80211LastAssociate() { return state().lastAssociate.c_str(); }
const char* FakeApple80211BoundTo() { return state().boundTo.c_str(); }
int FakeApple80211Opened() { return state().opened; }
int FakeApple80211Closed() { return state().closed; }

int Apple80211Open(void** handle)
{
    ++state().opened;
    if (state().openStatus != 0)
        return state().openStatus;
    *handle = &state();
    return 0;
}

int Apple80211BindToInterface(void*, const char* name)
{
    state().boundTo = name ? name : "";
    return 0;
}

int Apple80211Scan(void*, const char** list, const char*)
{
    auto& s = state();
    if (s.scans.empty()) {
        *list = nullptr;
        return 0;
    }
    s.current = s.scans.front();
    s.scans.pop_front();
    *list = s.current.c_str();
    return 0;
}

#ifndef FAKE_WITHOUT_ASSOCIATE
int Apple80211Associate(void*, const char* network, int)
{
    state().lastAssociate = network ? network : "";
    return 7;
}
#endif

int Apple80211Close(void*)
{
    ++state().closed;
    return 0;
}
}
