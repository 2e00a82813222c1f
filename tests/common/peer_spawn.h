// Starts a peer program (the device peer that stands in for a controller)
// with its standard input and output on pipes of the caller's: commands go
// to toPeer, reports come from fromPeer. Shared by the plug-in tests and the
// benchmark that sends a device text into the editor.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>

extern char** environ;

struct PeerSpawn {
  pid_t pid = -1;
  int toPeer = -1;
  int fromPeer = -1;
};

// program with argument name ("" for none); false when it could not start
// (the pipes then closed and pid -1).
inline bool Peer_Spawn(const char* program, const std::string& name, PeerSpawn* peer) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string programArg = program, nameArg = name;
  char* argv[] = {programArg.data(), name.empty() ? nullptr : nameArg.data(), nullptr};
  const int rc = posix_spawn(&peer->pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    *peer = PeerSpawn();
    return false;
  }
  peer->toPeer = in[1];
  peer->fromPeer = out[0];
  return true;
}
