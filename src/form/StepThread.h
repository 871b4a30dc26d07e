#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace conferez::form {

class FrontEnd;

// A click's step on a thread of its own, so that the window keeps taking its events (painting,
// "Parar", Esc, closing it) while the step waits for the server. Whatever the step asks of the
// window is done on the window's thread, in order, while the step waits for it: a toolkit is
// only ever touched from its own thread.
class StepThread {
  public:
    // Made on the window's thread.
    explicit StepThread(FrontEnd& window);
    StepThread(const StepThread&) = delete;
    StepThread& operator=(const StepThread&) = delete;

    // On the window's thread: runs `step` on a thread of its own and, until it ends, the calls it
    // hands over and the window's events; `onStop` runs on the window's thread each time the
    // operator asks to stop meanwhile. What `step` raises is raised here once it ended.
    void run(const std::function<void()>& step, const std::function<void()>& onStop);

    // `call` on the window's thread, with what it returns or raises: at once from that thread,
    // else handed over to run()'s loop while the caller waits.
    template <class Call>
    auto onWindow(Call&& call) -> std::invoke_result_t<Call&> {
        using Result = std::invoke_result_t<Call&>;
        if (std::this_thread::get_id() == windowThread_)
            return call();
        std::packaged_task<Result()> task(std::forward<Call>(call));
        std::future<Result> result = task.get_future();
        handOver([&task] { task(); });
        return result.get();
    }

  private:
    void handOver(std::function<void()> call);

    FrontEnd& window_;
    const std::thread::id windowThread_;
    std::mutex lock_;
    std::deque<std::function<void()>> calls_;  // under lock_
    bool stepEnded_ = false;                   // under lock_
};

}  // namespace conferez::form
