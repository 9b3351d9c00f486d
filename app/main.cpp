#include "engine/platform/app.h"

int main(int argc, char** argv) {
  return engine::RunApp(argc, argv);
}
