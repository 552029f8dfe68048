#pragma once
// Preprocessor helpers that turn the rows of renderer_operations.h into
// declarations and calls. A row's parameters come as (type, name) pairs.

#define QVK_RENDERER_PP_CAT_(a, b) a##b
#define QVK_RENDERER_PP_CAT(a, b) QVK_RENDERER_PP_CAT_(a, b)

#define QVK_RENDERER_PP_NARGS_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, N,     \
                               ...)                                                                          \
    N
#define QVK_RENDERER_PP_NARGS(...)                                                                           \
    QVK_RENDERER_PP_NARGS_(__VA_ARGS__ __VA_OPT__(, ) 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, \
                           0)

// F applied to every pair, joined by commas.
#define QVK_RENDERER_PP_MAP(F, ...)                                                                          \
    QVK_RENDERER_PP_CAT(QVK_RENDERER_PP_MAP_, QVK_RENDERER_PP_NARGS(__VA_ARGS__))(F, __VA_ARGS__)
#define QVK_RENDERER_PP_MAP_0(F, ...)
#define QVK_RENDERER_PP_MAP_1(F, a) F a
#define QVK_RENDERER_PP_MAP_2(F, a, ...) F a, QVK_RENDERER_PP_MAP_1(F, __VA_ARGS__)
#define QVK_RENDERER_PP_MAP_3(F, a, ...) F a, QVK_RENDERER_PP_MAP_2(F, __VA_ARGS__)
#define QVK_RENDERER_PP_MAP_4(F, a, ...) F a, QVK_RENDERER_PP_MAP_3(F, __VA_ARGS__)
#define QVK_RENDERER_PP_MAP_5(F, a, ...) F a, QVK_RENDERER_PP_MAP_4(F, __VA_ARGS__)
#define QVK_RENDERER_PP_MAP_6(F, a, ...) F a, QVK_RENDERER_PP_MAP_5(F, __VA_ARGS__)
#define QVK_RENDERER_PP_MAP_7(F, a, ...) F a, QVK_RENDERER_PP_MAP_6(F, __VA_ARGS__)
#define QVK_RENDERER_PP_MAP_8(F, a, ...) F a, QVK_RENDERER_PP_MAP_7(F, __VA_ARGS__)
#define QVK_RENDERER_PP_MAP_9(F, a, ...) F a, QVK_RENDERER_PP_MAP_8(F, __VA_ARGS__)
#define QVK_RENDERER_PP_MAP_10(F, a, ...) F a, QVK_RENDERER_PP_MAP_9(F, __VA_ARGS__)
#define QVK_RENDERER_PP_MAP_11(F, a, ...) F a, QVK_RENDERER_PP_MAP_10(F, __VA_ARGS__)
#define QVK_RENDERER_PP_MAP_12(F, a, ...) F a, QVK_RENDERER_PP_MAP_11(F, __VA_ARGS__)
#define QVK_RENDERER_PP_MAP_13(F, a, ...) F a, QVK_RENDERER_PP_MAP_12(F, __VA_ARGS__)
#define QVK_RENDERER_PP_MAP_14(F, a, ...) F a, QVK_RENDERER_PP_MAP_13(F, __VA_ARGS__)
#define QVK_RENDERER_PP_MAP_15(F, a, ...) F a, QVK_RENDERER_PP_MAP_14(F, __VA_ARGS__)
#define QVK_RENDERER_PP_MAP_16(F, a, ...) F a, QVK_RENDERER_PP_MAP_15(F, __VA_ARGS__)

#define QVK_RENDERER_PP_PARAM(type, name) type name
#define QVK_RENDERER_PP_TYPE(type, name) type
#define QVK_RENDERER_PP_ARG(type, name) name

// Parameter list with names, with types only, and the argument list.
#define QVK_RENDERER_PARAMS(...) QVK_RENDERER_PP_MAP(QVK_RENDERER_PP_PARAM, __VA_ARGS__)
#define QVK_RENDERER_TYPES(...) QVK_RENDERER_PP_MAP(QVK_RENDERER_PP_TYPE, __VA_ARGS__)
#define QVK_RENDERER_ARGS(...) QVK_RENDERER_PP_MAP(QVK_RENDERER_PP_ARG, __VA_ARGS__)

// What the base class declares for each body kind of a row.
#define QVK_RENDERER_BODY_PURE = 0;
#define QVK_RENDERER_BODY_BASE ;
#define QVK_RENDERER_BODY_ANSWER_FALSE                                                                       \
    { return false; }
#define QVK_RENDERER_BODY_ANSWER_TRUE                                                                        \
    { return true; }
#define QVK_RENDERER_BODY_ANSWER_0                                                                           \
    { return 0; }
#define QVK_RENDERER_BODY_ANSWER_MINUS_1                                                                     \
    { return -1; }
#define QVK_RENDERER_BODY_ANSWER_1                                                                           \
    { return 1; }
#define QVK_RENDERER_BODY_ANSWER_0F                                                                          \
    { return 0.0f; }
#define QVK_RENDERER_BODY_NOTHING                                                                            \
    {}

// Rows with a body in the header drop their parameter names, which the body
// does not use.
#define QVK_RENDERER_DECL_PARAMS_PURE QVK_RENDERER_PARAMS
#define QVK_RENDERER_DECL_PARAMS_BASE QVK_RENDERER_PARAMS
#define QVK_RENDERER_DECL_PARAMS_ANSWER_FALSE QVK_RENDERER_TYPES
#define QVK_RENDERER_DECL_PARAMS_ANSWER_TRUE QVK_RENDERER_TYPES
#define QVK_RENDERER_DECL_PARAMS_ANSWER_0 QVK_RENDERER_TYPES
#define QVK_RENDERER_DECL_PARAMS_ANSWER_MINUS_1 QVK_RENDERER_TYPES
#define QVK_RENDERER_DECL_PARAMS_ANSWER_1 QVK_RENDERER_TYPES
#define QVK_RENDERER_DECL_PARAMS_ANSWER_0F QVK_RENDERER_TYPES
#define QVK_RENDERER_DECL_PARAMS_NOTHING QVK_RENDERER_TYPES

// F(arguments) for a row whose body is PURE, nothing for any other body: how
// an implementation reaches the rows it must answer itself.
#define QVK_RENDERER_IF_PURE_PURE(F, ...) F(__VA_ARGS__)
#define QVK_RENDERER_IF_PURE_BASE(F, ...)
#define QVK_RENDERER_IF_PURE_ANSWER_FALSE(F, ...)
#define QVK_RENDERER_IF_PURE_ANSWER_TRUE(F, ...)
#define QVK_RENDERER_IF_PURE_ANSWER_0(F, ...)
#define QVK_RENDERER_IF_PURE_ANSWER_MINUS_1(F, ...)
#define QVK_RENDERER_IF_PURE_ANSWER_1(F, ...)
#define QVK_RENDERER_IF_PURE_ANSWER_0F(F, ...)
#define QVK_RENDERER_IF_PURE_NOTHING(F, ...)
