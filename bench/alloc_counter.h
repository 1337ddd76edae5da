// Counts the bytes that the process holds on the C heap. Every allocation of
// the library, of expat and of the peers ends in malloc, so one hook sees
// them all. Counting is off outside a window, so timed loops pay one branch.
#pragma once

#include <cstddef>

class AllocationWindow {
 public:
  AllocationWindow();   // starts counting from the current level
  ~AllocationWindow();  // stops counting

  AllocationWindow(const AllocationWindow&) = delete;
  AllocationWindow& operator=(const AllocationWindow&) = delete;

  // Bytes held now, and at most since the window opened, above its start.
  long long Held() const;
  long long Peak() const;
};

// False where the heap cannot be counted: the memory figures are left out.
bool AllocationsCounted();
