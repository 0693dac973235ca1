// The real service binary under a descriptor limit far below what its clients ask for: it must
// neither spin nor stay deaf once descriptors are free again.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "client.hpp"

namespace tindrel::test {
namespace {

// CPU time (user + system, in clock ticks) the process has used so far.
long cpu_ticks(pid_t pid) {
  // The command name field is in parentheses and may itself contain spaces, so parsing starts
  // after the last ')', where +2 skips ") " to land on field 3.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Counting starts at 3, so fields 14 and 15 are user and system time.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

int connect_to(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(Descriptors, OutOfDescriptorsTheServicePausesAndRecovers) {
  char pattern[] = "/tmp/tindrel-descriptors-XXXXXX";
  std::filesystem::path data = ::mkdtemp(pattern);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::execlp("prlimit", "prlimit", "--nofile=64", TINDREL_SERVICE_BIN, "--port", "0", "--data",
             data.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string printed;
  std::uint16_t port = 0;
  char chunk[512];
  // Reads stdout until the listening line is complete; 35 is the length of the marker, so stoi
  // starts at the port digits.
  while (port == 0) {
    auto n = ::read(out[0], chunk, sizeof chunk);
    ASSERT_GT(n, 0) << "the service ended before listening";
    printed.append(chunk, static_cast<std::size_t>(n));
    auto at = printed.find("TINDREL_LISTENING http://127.0.0.1:");
    if (at != std::string::npos && printed.find('\n', at) != std::string::npos) {
      port = static_cast<std::uint16_t>(std::stoi(printed.substr(at + 35)));
    }
  }
  std::vector<int> clients;
  // 120 connections against a limit of 64 descriptors: connects beyond what the service accepts
  // still succeed while the kernel's listen queue holds them.
  for (int i = 0; i < 120; ++i) {
    int fd = connect_to(port);
    if (fd >= 0) clients.push_back(fd);
  }
  EXPECT_GT(clients.size(), 64u) << "the listen queue should hold what is not accepted";
  // Descriptors are exhausted now and the queue still holds connections: measure a second.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Over one second the service may use less than a quarter second of CPU, e.g. fewer than 25
  // ticks at 100 ticks per second.
  auto before = cpu_ticks(pid);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  auto used = cpu_ticks(pid) - before;
  EXPECT_LT(used, ::sysconf(_SC_CLK_TCK) / 4) << "the service spins while out of descriptors";
  for (int fd : clients) ::close(fd);
  bool answered = false;
  for (int i = 0; i < 50 && !answered; ++i) {
    // Polls up to 50 times, 100 ms apart; a request without a key answering 401 shows a new
    // connection was accepted.
    answered = http(port, "GET", "/api/v1/channels").status == 401u;
    if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(answered) << "the service did not accept again";
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // SIGTERM must still end the service with exit status 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(out[0]);
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
}

}  // namespace
}  // namespace tindrel::test
