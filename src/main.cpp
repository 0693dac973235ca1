/*
 * Entry point; main returns 0 once run returns after a normal close.
 */
#include "lib/run.hpp"

int main() {
  tindrel::run();
}
