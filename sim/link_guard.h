// Which simulator a --pty-link belongs to: each simulator holds a POSIX write lock on its own
// pseudo-terminal slave, which the kernel lists in /proc/locks with the holder's process id, so
// a second simulator can see that a link leads to a live one's port. (The programs lock the port
// with flock, a lock of another kind that these neither meet nor are taken for.)
#pragma once

#include <sys/types.h>

#include <string>

// Marks the slave as this simulator's for as long as the descriptor stays open.
bool HoldSlave(int slaveFd, std::string& why);

// The process id of the live simulator whose slave linkPath leads to; 0 when none does (no
// link there, a link to something else, or a pseudo-terminal no simulator holds).
pid_t LinkHolder(const std::string& linkPath);
