#pragma once
// Turns the GL errors of a stretch of test code into failures: while alive it
// collects every error message that the driver's debug output reports
// (synchronously, so the message arrives inside the faulty call), a shader
// compiler's aside, and at the end the test fails with each message unless the
// test said it provokes them.
#include <string>
#include <vector>

namespace qvk::test {

class GlErrorGuard {
public:
    // Needs a current context with GL 4.3 or GL_KHR_debug (Mesa has both).
    GlErrorGuard();
    ~GlErrorGuard();
    GlErrorGuard(const GlErrorGuard&) = delete;
    GlErrorGuard& operator=(const GlErrorGuard&) = delete;

    // Error messages reported so far (and glGetError's, once asked).
    const std::vector<std::string>& errors();
    // Forgets what was reported: for a test that provokes an error on purpose.
    void clear();

private:
    static void callback(unsigned source, unsigned type, unsigned id, unsigned severity, int length,
                         const char* message, const void* user);
    std::vector<std::string> errors_;
};

} // namespace qvk::test
