#include "form/FrontEnd.h"

#include <chrono>

#include "form/Grids.h"

namespace conferez::form {

bool FrontEnd::waitForEvents() {
    std::unique_lock lock(wakeLock_);
    woken_.wait_for(lock, std::chrono::milliseconds(50), [this] { return wakeAsked_; });
    wakeAsked_ = false;
    return true;
}

void FrontEnd::wake() {
    {
        const std::lock_guard lock(wakeLock_);
        wakeAsked_ = true;
    }
    woken_.notify_all();
}

void FrontEnd::showMonthResult(const std::string& summary, const MonthCorrectionResult& result) {
    std::string text = summary;
    for (const std::vector<std::string>& row : monthResultGrid(result).rows) {
        std::string line;
        for (const std::string& cell : row) {
            if (!cell.empty())
                line += (line.empty() ? "" : "; ") + cell;
        }
        text += "\n" + line;
    }
    showMessage(text);
}

}  // namespace conferez::form
