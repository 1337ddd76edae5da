// The streaming case: one document whose single attribute value is 16 MiB,
// fed without the final flag in 1 KiB pieces and in 1 MiB pieces. Prompt
// streaming must not make tiny pieces rescan the token they cut: the 1 KiB
// feed may cost at most twice the 1 MiB feed.
#pragma once

void RegisterStreamingCase();
