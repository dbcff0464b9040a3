#pragma once
// The process's end as a thread of it meets it. exit() (main returning calls it) first destroys the
// calling thread's thread-local objects, and only then runs the exit handlers, which may still call
// code that used those objects on that same thread (a client's clean-up handler calling the
// library, say). A thread-local object that such code needs is a PerThread: it goes as its thread
// ends, but stays where the thread ends the process, until the process has gone.

#include <chrono>

namespace tam {

// Ends the process with `status` at once, without the exit handlers left: for an end that cannot
// go on in order (what it would wait for will never come). Through _exit, once every stream has been
// flushed, or `flushFor` has passed: what is not written by then (to a pipe nobody reads, or read
// slowly; behind a thread holding the stream for good) is dropped, no byte written twice. Where
// exit() has come to the C library's own flush of the streams (every exit handler and every
// library's destructor run), that flush is left to end the process, which waits on its streams as
// any process does.
// Once ReadyToEndNow has run in the process, EndNow starts nothing, allocates nothing and takes no
// lock of the C library's but the streams' own (on the threads made for them): a signal handler's
// exit() that interrupted a thread holding the allocator's lock (in a fork) may end so.
[[noreturn]] void EndNow(int status, std::chrono::milliseconds flushFor = std::chrono::milliseconds(500));
// Makes beforehand what EndNow needs in this process (the threads that write out the streams, each
// waiting for the end): called once by a thread whose signal mask those threads are to have (they
// inherit it). False where they could not all be started: EndNow then starts its own.
bool ReadyToEndNow();
// The same, `after` from now, from a thread of its own, whatever the process's other threads are
// waiting for meanwhile. False where no thread could be started.
bool EndAfter(int status, std::chrono::steady_clock::duration after);
// Runs `run(arg)` on a detached thread of its own, as the process's end and a forked child's start
// need one: nothing thrown, nothing to join. False where no thread could be started.
bool StartDetached(void* (*run)(void*), void* arg);

// Whether the calling thread is inside exit(). A thread's thread-local objects are destroyed when it
// ends, and also, before anything else, when it calls exit(): only exit()'s frame on the stack tells
// the two apart. Where exit() lies is found as the program or library loads, so that this allocates
// nothing: it runs in the end of a signal handler's exit() that interrupted a fork.
bool InsideExit();

// The calling thread's T, made on first use (T default-constructible). It is destroyed as the thread
// ends, except where the thread ends the process through exit(): then it is left to the process's
// end, and the exit handlers on that thread find it whole. (Where the thread ends otherwise and code
// of its later thread-local destructors asks again, a new T is made, and left to the process's end.)
// The C library destroys none of the main thread's thread-local objects where that thread ends by
// pthread_exit, the process going on: its T is then left to the process's end too.
template <class T>
class PerThread {
public:
    static T& Get() {
        if (!object_) {
            object_ = new T;
            owner_.made = true; // its first use here registers its destructor for the thread
        }
        return *object_;
    }
    // Null until made.
    static T* IfMade() { return object_; }

private:
    struct Owner {
        bool made = false;
        ~Owner() {
            if (InsideExit()) return;
            delete object_;
            object_ = nullptr;
        }
    };
    // Without a destructor of its own: it lasts as long as its thread, so reading it is sound
    // whatever the owner's destructor has done.
    static thread_local T* object_;
    static thread_local Owner owner_;
};

template <class T>
thread_local T* PerThread<T>::object_ = nullptr;
template <class T>
thread_local typename PerThread<T>::Owner PerThread<T>::owner_;

} // namespace tam
