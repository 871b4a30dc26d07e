// A TCP proxy on the loopback that delays every byte by the same time in each direction, as a
// distant server would; for the benchmarks only.
//   report_bench_proxy TARGET_PORT DELAY_MS SECONDS
// Listens on 127.0.0.1 at a free port, which it prints on its first line, and forwards every
// connection to 127.0.0.1:TARGET_PORT. Exits after SECONDS whatever happens.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void noDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Reads from `from` and writes to `to` what was read `delay` before; shuts `to` down for
// writing once `from` ends and everything read has been written.
void forward(int from, int to, Clock::duration delay) {
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };
    std::deque<Chunk> queue;
    bool open = true;
    char buffer[65536];
    while (open || !queue.empty()) {
        int timeout = -1;
        if (!queue.empty()) {
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(queue.front().due - Clock::now());
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
        }
        pollfd readable{from, POLLIN, 0};
        const int ready = open ? poll(&readable, 1, timeout) : 0;
        if (!open && timeout > 0)
            std::this_thread::sleep_until(queue.front().due);
        if (ready > 0) {
            const ssize_t n = read(from, buffer, sizeof buffer);
            if (n <= 0)
                open = false;
            else
                queue.push_back({Clock::now() + delay, std::string(buffer, n)});
        }
        while (!queue.empty() && queue.front().due <= Clock::now()) {
            const std::string& bytes = queue.front().bytes;
            for (std::size_t sent = 0; sent < bytes.size();) {
                const ssize_t n = write(to, bytes.data() + sent, bytes.size() - sent);
                if (n <= 0) {
                    shutdown(from, SHUT_RD);
                    return;
                }
                sent += static_cast<std::size_t>(n);
            }
            queue.pop_front();
        }
    }
    shutdown(to, SHUT_WR);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: report_bench_proxy TARGET_PORT DELAY_MS SECONDS\n");
        return 2;
    }
    const int targetPort = std::atoi(argv[1]);
    const auto delay = std::chrono::milliseconds(std::atoi(argv[2]));
    alarm(static_cast<unsigned>(std::atoi(argv[3])));  // the bound: the default action ends us

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        listen(listener, 16) ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length)) {
        std::perror("report_bench_proxy");
        return 1;
    }
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (;;) {
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in target = loopback(targetPort);
        if (server < 0 ||
            connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target)) {
            close(client);
            if (server >= 0)
                close(server);
            continue;
        }
        noDelay(client);
        noDelay(server);
        std::thread([client, server, delay] {
            std::thread back(forward, server, client, delay);
            forward(client, server, delay);
            back.join();
            close(client);
            close(server);
        }).detach();
    }
}
