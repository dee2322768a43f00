// Whether this test binary runs under a sanitizer: it owns the allocation functions there, and
// every callback runs several times slower.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TUNELARKE_SANITIZED 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TUNELARKE_SANITIZED 1
#endif
#endif

namespace tunelarke::test
{
#ifdef TUNELARKE_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
}  // namespace tunelarke::test
