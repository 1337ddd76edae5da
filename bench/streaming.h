// The streaming cases. One document whose single attribute value is 16 MiB,
// fed without the final flag in 1 KiB pieces and in 1 MiB pieces: prompt
// streaming must not make tiny pieces rescan the token they cut, so the
// 1 KiB feed may cost at most twice the 1 MiB feed. And about 1 MB of start
// tags of 4,000 bytes (and of 100), fed one byte per call and 64 bytes per
// call, against expat fed the same way: at most ten times its cost (with an
// expat that rescans on every call, a fraction of it).
#pragma once

void RegisterStreamingCase();
