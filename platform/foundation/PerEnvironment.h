#pragma once
// Objects that exist once per environment: the shared instances of the managers, the
// application object, the update cycle, the WiFi component. Each is made on first
// use, once, whichever thread asks first, and lives as long as its environment; a
// test that installs a fresh environment gets fresh ones.
//
//   std::shared_ptr<LDScanWifiManager> LDScanWifiManager::sharedInstance()
//   {
//       return platform::PerEnvironment<LDScanWifiManager>::get(&LDScanWifiManager::make);
//   }
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

struct Environment;

// The slots of one environment, one per type that asked; kept in Environment.
class EnvironmentInstances {
public:
    template <class T, class Make> std::shared_ptr<T> obtain(Make&& make)
    {
        MakeSlot makeSlot = []() -> std::unique_ptr<SlotBase> { return std::make_unique<Slot<T>>(); };
        auto& slot = static_cast<Slot<T>&>(slotAt(indexOf<T>(), makeSlot));
        // Made outside the table's lock: making one may need another (the component needs
        // the notification centre); a second first caller waits here for the first.
        std::call_once(slot.once, [&] { slot.value = make(); });
        return slot.value;
    }

private:
    struct SlotBase {
        virtual ~SlotBase() = default;
        std::once_flag once;
    };
    template <class T> struct Slot final : SlotBase {
        std::shared_ptr<T> value;
    };
    using MakeSlot = std::unique_ptr<SlotBase> (*)();

    static std::size_t nextIndex();
    template <class T> static std::size_t indexOf()
    {
        static const std::size_t index = nextIndex();
        return index;
    }
    SlotBase& slotAt(std::size_t index, MakeSlot makeSlot);

    std::mutex m_mutex;
    std::vector<std::unique_ptr<SlotBase>> m_slots; // by index; empty where no one asked yet
};

// The instances of the current environment.
EnvironmentInstances& currentInstances();

template <class T> class PerEnvironment {
public:
    // The current environment's T, made by `make` (answering std::shared_ptr<T>) on first use.
    template <class Make> static std::shared_ptr<T> get(Make&& make)
    {
        return currentInstances().obtain<T>(std::forward<Make>(make));
    }
    static std::shared_ptr<T> get()
    {
        return get([] { return std::make_shared<T>(); });
    }
};

} // namespace platform
