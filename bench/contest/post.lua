-- wrk: every request posts the next entry of this thread's share of the file ENTRIES names;
-- no entry is posted twice in a run, so every name is new.
local counter = 0
local threads = {}

function setup(thread)
  thread:set("id", counter)
  counter = counter + 1
  table.insert(threads, thread)
end

function init(args)
  bodies = {}
  local nthreads = tonumber(os.getenv("THREADS"))
  local i = 0
  for line in io.lines(os.getenv("ENTRIES")) do
    if i % nthreads == id then table.insert(bodies, line) end
    i = i + 1
  end
  next_body = 1
  wrk.method = "POST"
  wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
end

function request()
  local body = bodies[next_body]
  next_body = next_body + 1
  if body == nil then body = "oubodata=exhausted" end
  return wrk.format(nil, "/cgi-bin/vkn_k_oubo.cgi", nil, body)
end
