-- wrk: every request asks for a random page of a ranking of PAGES pages, deep pages as often as
-- the first ones.
local pages = tonumber(os.getenv("PAGES") or "2000")

function init(args)
  math.randomseed(os.time() + tonumber(tostring({}):sub(8), 16))
end

function request()
  return wrk.format("GET", "/ranking/k?page=" .. math.random(1, pages))
end
