// The audio thread's contract in every test binary: memory allocated or freed, or a lock of the
// program's taken, while a thread runs the engine's callback ends the test at once with a message
// saying so. The program's own code only marks the callback (realtime::AudioThreadScope); the
// checks live here, in replaced allocation functions, so that they cost the program nothing.
#include "AudioThreadGuard.h"

#include "engine/RealtimeThread.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <unistd.h>

#include "Sanitized.h"

namespace tunelarke::test
{

namespace
{

[[noreturn]] void abortOnViolation(const char* what) noexcept
{
    // No allocation here: the message goes straight to the standard error.
    const char prefix[] = "Audio thread contract broken: the audio thread ";
    const char suffix[] = ".\n";
    (void)!::write(2, prefix, sizeof prefix - 1);
    (void)!::write(2, what, std::strlen(what));
    (void)!::write(2, suffix, sizeof suffix - 1);
    std::abort();
}

void check(const char* what) noexcept
{
    if (realtime::inAudioThread()) {
        // The report itself may allocate no more: leave the audio thread first.
        const realtime::OutsideAudioThreadScope outside;
        abortOnViolation(what);
    }
}

}  // namespace

void installAudioThreadGuard()
{
    realtime::setViolationHandler(&abortOnViolation);
}

}  // namespace tunelarke::test

using tunelarke::test::check;

void* operator new(std::size_t n)
{
    check("allocated memory");
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    return ::operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    check("allocated memory");
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return ::operator new(n, std::nothrow);
}
void* operator new(std::size_t n, std::align_val_t a)
{
    check("allocated memory");
    const std::size_t align = static_cast<std::size_t>(a);
    if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a)
{
    return ::operator new(n, a);
}
void operator delete(void* p) noexcept
{
    if (p)
        check("freed memory");
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    ::operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    ::operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    ::operator delete(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    ::operator delete(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    ::operator delete(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    ::operator delete(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    ::operator delete(p);
}

#ifndef TUNELARKE_SANITIZED
// The C libraries on the audio thread (the synthesiser) allocate with malloc: checked as well,
// except under the sanitizers, which own these functions.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n)
{
    check("allocated memory");
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n)
{
    check("allocated memory");
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n)
{
    check("allocated memory");
    return __libc_realloc(p, n);
}
void free(void* p)
{
    if (p)
        check("freed memory");
    __libc_free(p);
}
}
#endif
