/* A sound driver that fails while its device is being closed, for the standalone program's
   tests: loaded into the program with LD_PRELOAD, it ends the process (SIGSEGV) in ALSA's
   snd_pcm_close once the file named by NUVEL_TEST_FAIL_ALSA_CLOSE_AFTER exists, as ALSA's JACK
   plug-in did when a stream was closed under a thread waiting in it. Until then every close
   goes to ALSA itself (the program probes devices at its start). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

typedef struct _snd_pcm snd_pcm_t;

int snd_pcm_close (snd_pcm_t* pcm)
{
    const char* trigger = getenv ("NUVEL_TEST_FAIL_ALSA_CLOSE_AFTER");

    /* The default action, so that a sanitizer's own handler does not turn the crash into a report
       and an ordinary failing status. */
    if (trigger != NULL && access (trigger, F_OK) == 0)
    {
        signal (SIGSEGV, SIG_DFL);
        raise (SIGSEGV);
    }

    int (*realClose) (snd_pcm_t*) = (int (*) (snd_pcm_t*)) dlsym (RTLD_NEXT, "snd_pcm_close");
    return realClose != NULL ? realClose (pcm) : -1;
}
