// An object of each thread's own (working memory a thread reuses from one
// entry to the next), made on the thread's first use and destroyed as the
// thread ends.
//
// A thread_local object with a destructor would say the same, but where
// thread-local storage is emulated (mingw-w64's emutls) the storage of such
// an object is given back at the thread's end before its destructor runs:
// the destructor then reads freed memory and frees what it finds there,
// which corrupts the heap of a process that starts and ends many workers.
// Here the thread holds only a pointer, in a key of the threads library
// that runs std::thread (winpthreads there), and the key's destructor is
// handed that pointer itself.
#pragma once

#include <pthread.h>

#include <memory>
#include <new>
#include <system_error>

namespace kom {

template <class T>
class ThreadOwned {
public:
    using Make = std::unique_ptr<T> (*)();

    // make: the object for a thread that has none yet. Meant for a static
    // of a function: the key lasts as long as the process, so that a worker
    // still running as the process ends keeps its object.
    explicit ThreadOwned(Make make) : make_(make)
    {
        const int error = pthread_key_create(&key_, &Destroy);
        if (error != 0)
            throw std::system_error(error, std::generic_category(), "pthread_key_create");
    }
    ThreadOwned(const ThreadOwned&) = delete;
    ThreadOwned& operator=(const ThreadOwned&) = delete;

    // The calling thread's object.
    T& Get()
    {
        if (void* held = pthread_getspecific(key_))
            return *static_cast<T*>(held);
        std::unique_ptr<T> made = make_();
        if (!made)
            throw std::bad_alloc();
        const int error = pthread_setspecific(key_, made.get());
        if (error != 0)
            throw std::system_error(error, std::generic_category(), "pthread_setspecific");
        return *made.release();
    }

private:
    static void Destroy(void* held) { delete static_cast<T*>(held); }

    pthread_key_t key_{};
    Make make_;
};

} // namespace kom
