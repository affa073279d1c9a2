#include "Worker.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A request is one byte, and each answer a Sample. The first answer only says that the worker is ready.
[[noreturn]] void Serve(int socket, const std::function<Turn()>& prepare) {
    try {
        const Turn turn = prepare();
        Sample sample;
        char request = 0;
        while (send(socket, &sample, sizeof sample, MSG_NOSIGNAL) > 0 && recv(socket, &request, 1, 0) > 0) {
            sample = turn();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench: %s\n", error.what());
        _exit(EXIT_FAILURE);
    }
    _exit(EXIT_SUCCESS);
}

}  // namespace

// Delegating makes the destructor clean up after a failure here.
Worker::Worker(const std::function<Turn()>& prepare) : Worker() {
    int ends[2];
    Require(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) == 0, "no socket for a worker");
    m_Socket = ends[0];

    std::fflush(nullptr);
    m_Process = fork();
    if (m_Process == 0) {
        close(m_Socket);
        Serve(ends[1], prepare);
    }
    close(ends[1]);
    Receive();
}

Worker::~Worker() {
    shutdown(m_Socket, SHUT_RDWR);  // Closing is not enough: a later worker has inherited the socket.
    close(m_Socket);
    if (m_Process > 0) waitpid(m_Process, nullptr, 0);
}

Sample Worker::TakeTurn() {
    const char request = 0;
    Require(send(m_Socket, &request, 1, MSG_NOSIGNAL) == 1, "a worker has gone");
    return Receive();
}

Sample Worker::Receive() const {
    Sample sample;
    Require(recv(m_Socket, &sample, sizeof sample, 0) == sizeof sample, "a worker failed");
    return sample;
}
