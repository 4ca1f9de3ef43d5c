// Stand-in: the kernel's process table as sysctl(3) gives it on macOS (KERN_PROC_PID), with the
// fields startup_probe_mac.cpp reads, and sysctlbyname(3) for the kernel's process counts
// (child_process_mac.cpp). glibc has no sys/sysctl.h.
#pragma once
#include <sys/time.h>
#include <sys/types.h>

#define CTL_KERN 1
#define KERN_PROC 14
#define KERN_PROC_PID 1

struct extern_proc {
    union {
        struct {
            struct proc* __p_forw;
            struct proc* __p_back;
        } p_st1;
        struct timeval __p_starttime;
    } p_un;
    pid_t p_pid;
};
#define p_starttime p_un.__p_starttime

struct kinfo_proc {
    struct extern_proc kp_proc;
};

#ifdef __cplusplus
extern "C" {
#endif
int sysctl(int* name, unsigned int namelen, void* oldp, size_t* oldlenp, void* newp,
           size_t newlen);
int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen);
#ifdef __cplusplus
}
#endif
