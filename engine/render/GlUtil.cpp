/*
 * Wraps GL objects used for drawing: shader programs, colour and shadow render targets, and vertex
 * buffers that are refilled as they are drawn. Program::build takes a linked program from the
 * cache when it can and compiles otherwise. The ensure methods can be called before each use, as
 * they rebuild when the size asked for differs from the one held. StreamArray needs init first,
 * then either drawBytes alone or uploadBytes followed by drawRange. All of it needs a current GL
 * context.
 */
#include "engine/render/GlUtil_internal.h"

#include "engine/render/ProgramCache_internal.h"

#include <vector>

namespace cs::gl {

namespace {

// Returns 0 on failure, with the driver's message in log behind the stage's name.
GLuint compile(GLenum type, const char* source, std::string* log) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // At least one zeroed byte keeps text a valid empty string when the driver reports no log.
        std::vector<char> text(static_cast<std::size_t>(std::max(length, 1)));
        glGetShaderInfoLog(shader, length, nullptr, text.data());
        *log = std::string(type == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + text.data();
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

Program::~Program() {
    if (id_) glDeleteProgram(id_);
}

// id_ is replaced once a new program is ready, so after a failure the previous one stays in place
// and error says why.
bool Program::build(const char* name, const char* vertexSource, const char* fragmentSource, std::string* error,
                    ProgramCache* cache) {
    const uint64_t hash = cache ? hashSources(name, vertexSource, fragmentSource) : 0;
    if (cache) {
        if (GLuint cached = cache->load(name, hash)) {
            if (id_) glDeleteProgram(id_);
            id_ = cached;
            return true;
        }
    }
    std::string log;
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource, &log);
    GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragmentSource, &log) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        *error = std::string("the ") + name + " shader does not compile: " + log;
        return false;
    }
    GLuint program = glCreateProgram();
    // The hint acts on the next link, so it has to be set before glLinkProgram for the binary to
    // be retrievable.
    if (cache && cache->enabled()) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // The linked program no longer needs these; GL frees them once the program they are attached
    // to goes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> text(static_cast<std::size_t>(std::max(length, 1)));
        glGetProgramInfoLog(program, length, nullptr, text.data());
        *error = std::string("the ") + name + " shader does not link: " + text.data();
        glDeleteProgram(program);
        return false;
    }
    if (cache) {
        ++cache->counts.compiled;
        cache->store(name, hash, program);
    }
    if (id_) glDeleteProgram(id_);
    id_ = program;
    return true;
}

// A matching target is kept and no binding changes. A rebuild leaves framebuffer 0 bound, so the
// caller binds its target after this call.
bool Target::ensure(int width, int height, bool withDepth) {
    if (fbo_ && width == width_ && height == height_ && withDepth == withDepth_) return true;
    release();
    width_ = width;
    height_ = height;
    withDepth_ = withDepth;
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenTextures(1, &color_);
    glBindTexture(GL_TEXTURE_2D, color_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // GL's default minification filter expects mipmaps; with this single level the texture would
    // be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    if (withDepth) {
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    }
    // The check looks at the bound framebuffer, so it comes before unbinding.
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

// Zeroed names make a second call harmless, and a zero fbo_ makes the next ensure build anew.
void Target::release() {
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    if (color_) glDeleteTextures(1, &color_);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    fbo_ = color_ = depth_ = 0;
    width_ = height_ = 0;
}

bool ShadowTarget::ensure(int size) {
    if (fbo_ && size == size_) return true;
    release();
    size_ = size;
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // 16 bits cover the fitted volume's depth finely enough, at half the memory.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    // Linear filtering with comparison gives each tap a 2 x 2 blend for free.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Sampling returns the outcome of reference <= stored depth instead of the depth: against a
    // stored 0.5, a reference of 0.4 passes and 0.6 fails.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture_, 0);
    // There is no colour attachment. This state belongs to the framebuffer, so setting it once
    // here is enough.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

void ShadowTarget::release() {
    if (texture_) glDeleteTextures(1, &texture_);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    fbo_ = texture_ = 0;
    size_ = 0;
}

StreamArray::~StreamArray() {
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

// Attributes take locations 0, 1, 2 and so on in list order, which must match the shader's inputs.
// glVertexAttribPointer records the buffer bound at that moment, hence the bind before the loop.
void StreamArray::init(GLsizei stride, std::initializer_list<Attribute> attributes) {
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    GLuint location = 0;
    for (const Attribute& a : attributes) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, a.size, a.type, a.normalized, stride, reinterpret_cast<void*>(a.offset));
        ++location;
    }
    glBindVertexArray(0);
}

// Replaces the whole buffer, so what uploadBytes put there is gone. data must hold count vertices
// of the stride given to init.
void StreamArray::drawBytes(const void* data, std::size_t bytes, GLsizei count) {
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, count);
    glBindVertexArray(0);
}

void StreamArray::uploadBytes(const void* data, std::size_t bytes) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STREAM_DRAW);
}

// Draws from the last upload; first counts vertices, not bytes.
void StreamArray::drawRange(GLint first, GLsizei count) {
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, first, count);
    glBindVertexArray(0);
}

}  // namespace cs::gl
